// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the pictures compiled into the program: the three status lamps, the program's icon and
// the about page's picture of a QT6400 module. The PNGs it writes are kept beside it in the
// source tree, so a build needs neither this program nor a display.
//
//   QT_QPA_PLATFORM=offscreen qt6400-pictures <folder>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Every picture starts here; the painting functions draw on the image and return it to be saved.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill stray pixels would show around
    // the shapes.
    image.fill(Qt::transparent);
    return image;
}

// A round signal lamp with a highlight, as on the front of the module.
QImage lamp(const QColor &colour)
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(220), 2));
    // The gradient's centre lies up and left of the disc's own centre (16, 16), so the lamp looks
    // lit from there. Past its radius the last, darkest colour goes on.
    QRadialGradient glow(QPointF(12, 11), 16);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(0.6, colour);
    glow.setColorAt(1, colour.darker(160));
    p.setBrush(glow);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(8, 6, 9, 6));
    return image;
}

// All proportions come from the width of r, which must be taller than wide. The painter is left
// with no pen and a red brush, so a caller sets its own before drawing on.
void drawThermometer(QPainter &p, const QRectF &r)
{
    const qreal w = r.width();
    const QRectF bulb(r.left(), r.bottom() - w, w, w);
    // The stem ends at the bulb's centre, so the two shapes overlap. For the icon's 16 by 56
    // rectangle at (44, 4) the bulb starts at y 44 and the stem runs from y 4 to 52.
    const QRectF stem(r.center().x() - w / 4, r.top(), w / 2, r.height() - w / 2);
    QPainterPath outline;
    outline.addRoundedRect(stem, w / 4, w / 4);
    outline.addEllipse(bulb);
    p.setPen(QPen(QColor(60, 60, 60), w / 8));
    p.setBrush(Qt::white);
    // Merges stem and bulb into one outline; otherwise their borders would cross inside the glass,
    // and the default odd-even fill would leave the overlap empty.
    p.drawPath(outline.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(bulb.adjusted(w / 5, w / 5, -w / 5, -w / 5));
    // The column starts 35% down the stem and ends with it at the bulb's centre, so it joins the
    // red disc without a gap.
    const QRectF mercury(stem.left() + w / 8, stem.top() + stem.height() * 0.35, stem.width() - w / 4,
                         stem.height() * 0.65);
    p.drawRect(mercury);
}

// A grey module with a blue front and a thermometer.
QImage icon()
{
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 4, 0, 60);
    body.setColorAt(0, QColor(90, 140, 210));
    body.setColorAt(1, QColor(30, 70, 140));
    p.setPen(QPen(QColor(20, 40, 80), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 8, 44, 50), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 200, 60));
    p.drawEllipse(QRectF(11, 16, 7, 7));
    p.setBrush(QColor(240, 190, 30));
    p.drawEllipse(QRectF(22, 16, 7, 7));
    p.setBrush(QColor(230, 230, 230));
    // Four bars at x 10, 19, 28 and 37; the last ends at 43, inside the body's right edge at 48.
    for (int k = 0; k < 4; ++k)
        p.drawRect(QRectF(10 + k * 9, 46, 6, 7));
    // Drawn last, as it covers the right edge of the body from x 44 on.
    drawThermometer(p, QRectF(44, 4, 16, 56));
    return image;
}

void drawTerminals(QPainter &p, qreal left, qreal top, int count)
{
    for (int k = 0; k < count; ++k) {
        // Cells are 30 wide at a pitch of 34, which leaves gaps of 4. Twelve from x 88 end at 88 +
        // 11 * 34 + 30 = 492, inside the module's right edge at 530.
        const QRectF cell(left + k * 34, top, 30, 34);
        p.setPen(QPen(QColor(20, 70, 30), 2));
        p.setBrush(QColor(40, 150, 70));
        p.drawRect(cell);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(cell.center(), 9, 9);
        p.drawLine(cell.center() - QPointF(6, 0), cell.center() + QPointF(6, 0));
    }
}

// The module on a light background: terminal rows, lamps, its name, and a sensor chain.
QImage about()
{
    QImage image = canvas(802, 482);
    image.fill(QColor(236, 242, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF module(60, 70, 470, 340);
    QLinearGradient body(module.topLeft(), module.bottomLeft());
    body.setColorAt(0, QColor(245, 245, 245));
    body.setColorAt(1, QColor(190, 195, 205));
    p.setPen(QPen(QColor(70, 80, 95), 4));
    p.setBrush(body);
    p.drawRoundedRect(module, 16, 16);

    drawTerminals(p, 88, 80, 12);
    // The rows fill y 80 to 114 and 366 to 400, each 10 inside the module's edge; the front, from
    // 140 to 340, must fit between them.
    drawTerminals(p, 88, 366, 12);

    const QRectF front(100, 140, 390, 200);
    p.setPen(QPen(QColor(20, 40, 80), 3));
    p.setBrush(QColor(40, 80, 150));
    p.drawRoundedRect(front, 10, 10);

    // Where this family is not installed Qt takes another font, and the lettering comes out
    // different.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(58);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Qt::white);
    // The adjusted rectangle only places the text: it runs from y 154 to 260, so the name is
    // centred at 207. The line below is centred at 265 the same way, above the lamps at 292.
    p.drawText(front.adjusted(0, 14, 0, -80), Qt::AlignCenter, QStringLiteral("QT6400"));
    QFont line = name;
    line.setPixelSize(22);
    line.setBold(false);
    p.setFont(line);
    p.drawText(front.adjusted(0, 100, 0, -50), Qt::AlignCenter, QStringLiteral("Modbus RTU · RS-485"));

    const QColor lamps[] = {QColor(40, 200, 60), QColor(240, 190, 30), QColor(220, 40, 40)};
    // The target is as large as the lamp's own image, so nothing is scaled.
    for (int k = 0; k < 3; ++k)
        p.drawImage(QRectF(200 + k * 70, 292, 32, 32), lamp(lamps[k]));

    // The one-wire bus leaving the module, with three sensors hanging from it.
    const QPen cable(QColor(60, 60, 60), 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(cable);
    p.drawLine(QPointF(530, 200), QPointF(770, 200));
    for (const qreal x : {590.0, 670.0, 750.0}) {
        // Set again on each turn, because drawThermometer() leaves the painter without a pen.
        p.setPen(cable);
        p.drawLine(QPointF(x, 200), QPointF(x, 250));
        drawThermometer(p, QRectF(x - 13, 250, 26, 110));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    // The joints come in a pass of their own, on top of the finished cable.
    for (const qreal x : {590.0, 670.0, 750.0})
        p.drawEllipse(QPointF(x, 200), 6, 6);
    return image;
}

// Does not create the folder; a missing one makes the save fail, which is reported on stderr.
bool save(const QImage &image, const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before about() uses fonts. It also takes Qt's own options, such as -platform, out
    // of argc, so the count below sees only what is left.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt6400-pictures <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The first failure ends the chain: later pictures are neither drawn nor written, while those
    // already saved stay.
    const bool ok = save(lamp(QColor(40, 200, 60)), folder, QStringLiteral("lamp-green.png"))
                    && save(lamp(QColor(240, 190, 30)), folder, QStringLiteral("lamp-yellow.png"))
                    && save(lamp(QColor(220, 40, 40)), folder, QStringLiteral("lamp-red.png"))
                    && save(icon(), folder, QStringLiteral("qt6400k.png"))
                    && save(about(), folder, QStringLiteral("about.png"));
    return ok ? 0 : 1;
}
