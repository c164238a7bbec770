// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindowlayout.h"

#include "kit/formcontext.h"
#include "mscomm/formtimer.h"
#include "wire/portmap.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#ifndef QT6400K_VERSION
// Stands in when the build defines no version. The about page then reads "0" where the number
// goes.
#define QT6400K_VERSION "0"
#endif

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    // Gives tr() the context frmMain. The QT_TRANSLATE_NOOP entries further down must name the
    // same context: under another one tr() would find no translation and show the Chinese source
    // text.
    Q_DECLARE_TR_FUNCTIONS(frmMain)
};

} // namespace
namespace {

// Places are kept in twips, as the form was drawn: 15 twips make one pixel at 96 dpi, and Qt's
// device-independent pixels take care of other densities.
int px(int twips)
{
    // Twips / 15 rounded to the nearest pixel, in integers: 360 gives 735 / 30 = 24, and 400
    // (26.67 pixels) gives 815 / 30 = 27. Integer division cuts towards zero, so the rounding
    // holds for places of zero and above, not for negative ones.
    return (twips * 2 + 15) / 30;
}

// Position and size are rounded separately, so rows at an uneven pitch differ by a pixel: tops
// 300, 700 and 1100 become 20, 47 and 73.
QRect twips(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Heights of one row of a frame, in twips.
constexpr int kBoxHeight = 360;
// Buttons are 4 pixels taller than boxes (28 against 24), so a button beside a box starts 30 twips
// higher to share its middle line.
constexpr int kButtonHeight = 420;

// Returns the widget with its own type, so that creation, naming and placing fit in one
// expression. The parent given to the constructor owns the widget, and the place counts from that
// parent's corner. The object name is how code outside this file reaches the control; a changed
// name compiles here and fails at the lookup.
template <class W> W *named(W *widget, const QString &name, const QRect &place)
{
    widget->setObjectName(name);
    widget->setGeometry(place);
    return widget;
}

// Controls put into the box count their places from its outer corner, not from below the caption,
// so the first row has to leave room for the caption itself.
QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, const QRect &place)
{
    return named(new QGroupBox(caption, parent), name, place);
}

QLabel *label(QWidget *parent, const QString &name, const QString &caption, const QRect &place,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = named(new QLabel(caption, parent), name, place);
    l->setAlignment(align);
    return l;
}

// A label on its own line that wraps when a larger font needs a second line.
QLabel *note(QWidget *parent, const QString &name, const QString &caption, const QRect &place)
{
    // Aligned to the top so that a single line stays close to the row above it; a second line then
    // grows downwards into the spare height.
    auto *l = label(parent, name, caption, place, Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    return l;
}

QLineEdit *box(QWidget *parent, const QString &name, const QString &text, const QRect &place,
               Qt::Alignment align = Qt::AlignLeft)
{
    auto *b = named(new QLineEdit(text, parent), name, place);
    // The callers pass the horizontal part alone. Without the vertical flag added here the text
    // would have no stated vertical place.
    b->setAlignment(align | Qt::AlignVCenter);
    return b;
}

QLineEdit *centredBox(QWidget *parent, const QString &name, const QString &text,
                      const QRect &place)
{
    return box(parent, name, text, place, Qt::AlignHCenter);
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption,
                    const QRect &place)
{
    return named(new QPushButton(caption, parent), name, place);
}

QPlainTextEdit *textArea(QWidget *parent, const QString &name, const QRect &place)
{
    auto *area = named(new QPlainTextEdit(parent), name, place);
    // With the bar shown even for a short text, the width left for wrapping stays the same as the
    // text grows.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return area;
}

// The start text is a placeholder, not a choice. Until the operator picks an entry, currentIndex()
// is -1 and currentText() is empty, although the list appears to show a value such as COM4.
QComboBox *dropDown(QWidget *parent, const QString &name, const QStringList &entries,
                    const QString &startText, const QRect &place)
{
    auto *list = named(new QComboBox(parent), name, place);
    list->addItems(entries);
    // With no entry selected a drop-down list still shows its start text.
    list->setPlaceholderText(startText);
    // Adding entries to an empty list selects the first one, so the selection is cleared after
    // addItems, not before.
    list->setCurrentIndex(-1);
    // ... in the colour of a chosen entry, as the operator always saw it.
    QPalette palette = list->palette();
    // The colour is copied once, here. A later change of the text colour does not reach the
    // placeholder by itself.
    palette.setColor(QPalette::PlaceholderText, palette.color(QPalette::Text));
    list->setPalette(palette);
    return list;
}

QLabel *picture(QWidget *parent, const QString &name, const QString &resource, const QRect &place)
{
    auto *image = named(new QLabel(parent), name, place);
    image->setPixmap(QPixmap(resource));
    // The image is stretched to the label's place without keeping its proportions; the place
    // decides the size, not the file. A resource that does not load leaves an empty label.
    image->setScaledContents(true);
    return image;
}

// The index belongs to the name and says nothing about position: the first row of the data page
// uses Label8 with 0, 1, 3, 2 and 5 from left to right.
QString at(const char *array, int index)
{
    return kit::indexedName(QLatin1String(array), index);
}

// The page widgets of a QTabWidget start below its tab strip, while the form placed the
// controls of a page relative to the tab control's own corner. Each page therefore carries a
// canvas kept at that corner; the filter follows the page stack whenever the tab control lays
// it out anew (first show, another style, font or screen).
class CanvasKeeper : public QObject {
public:
    // The tab control is the parent, so the keeper is deleted with it. The canvases belong to
    // their pages and are merely pointed to.
    CanvasKeeper(QTabWidget *tabs, QList<QWidget *> canvases)
        : QObject(tabs), tabs_(tabs), canvases_(std::move(canvases))
    {
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A widget has its new geometry before these events are sent, so follow() already measures
        // the new place. It moves the canvases, which the filter does not watch, so it does not
        // set itself off again.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            follow();
        // The event is left to the watched widget, which still has to handle its own move or
        // resize.
        return false;
    }

    void follow()
    {
        // Undoes the page's offset in the tab control. With a page whose corner lies at (2, 25),
        // the canvas goes to (-2, -25) inside it, and its own corner falls on that of the tab
        // control. The part of the canvas above the page is clipped.
        for (QWidget *canvas : std::as_const(canvases_))
            canvas->move(-canvas->parentWidget()->mapTo(tabs_, QPoint(0, 0)));
    }

private:
    QTabWidget *tabs_;
    QList<QWidget *> canvases_;
};

// Returns one canvas for each caption, in the same order; controls go on these, not on the pages.
// The tab control must have its geometry already, and captions must hold at least one entry, since
// first() is called on the result.
QList<QWidget *> addPages(QTabWidget *tabs, const QStringList &captions)
{
    QList<QWidget *> canvases;
    for (int k = 0; k < captions.size(); ++k) {
        // Made without a parent: addTab below hands the page to the tab control, which then owns
        // it and the canvas inside.
        auto *page = new QWidget;
        page->setObjectName(at("SSTab1Page", k));
        auto *canvas = new QWidget(page);
        canvas->setObjectName(at("SSTab1Canvas", k));
        // As large as the whole tab control, not the page, because the places are measured from
        // the control's corner. Placed at 15645 by 9855 twips, this makes a canvas of 1043 by 657
        // pixels.
        canvas->resize(tabs->size());
        tabs->addTab(page, captions.at(k));
        canvases << canvas;
    }
    // Made after the loop, because a page gets the stack as its parent in addTab, and the filter
    // is installed on that stack. The canvases are first moved by the layout events that follow,
    // not in this function.
    auto *keeper = new CanvasKeeper(tabs, canvases);
    // The stack of pages moves when the tab strip changes height; a page moves inside it when
    // it becomes the current one.
    canvases.first()->parentWidget()->parentWidget()->installEventFilter(keeper);
    for (QWidget *canvas : std::as_const(canvases))
        canvas->parentWidget()->installEventFilter(keeper);
    return canvases;
}

// Frame1 lies over the lower part of the tab control and shows on every page.
void buildCommandFrame(QWidget *client)
{
    // The frame starts at 8400 twips, pixel 560 of the client area. What a page places below that
    // line is covered by it, so page controls have to end there.
    auto *f = frame(client, QStringLiteral("Frame1"), Text::tr("命令执行状态"),
                    twips(120, 8400, 15375, 1335));
    label(f, QStringLiteral("Label7"), Text::tr("发送命令:"), twips(120, 360, 1080, kBoxHeight));
    // MainWindow writes the sent command into this box and the state text into txtState, both
    // looked up by name when its callbacks run.
    box(f, QStringLiteral("txtCommand"), QString(), twips(1200, 360, 6000, kBoxHeight));
    textArea(f, QStringLiteral("txtState"), twips(7440, 270, 7800, 975));
    // The frame is a sibling of the tab control, not a child of a page, so the stacking order
    // decides which of the two is seen.
    f->raise();
}

// ---- tab 0 "数据查询" ----

void buildModbusFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame10"), Text::tr("MODBUS设置"),
                    twips(120, 360, 11535, 735));
    // The number is the index of Label8 for the caption, not the place in the row; the places come
    // from the order of the table.
    struct Pair {
        int label;
        const char *caption;
        const char *box;
        const char *text;
    };
    // The captions are only marked for translation here and translated in the loop through
    // Text::tr. A caption without the mark would be missing from the texts collected for the
    // translator.
    const Pair row[] = {
        {0, QT_TRANSLATE_NOOP("frmMain", "设备地址"), "txtStationID", "2"},
        {1, QT_TRANSLATE_NOOP("frmMain", "超始地址"), "txtStartID", "1"},
        {3, QT_TRANSLATE_NOOP("frmMain", "功 能 码"), "txtFunID", "4"},
        {2, QT_TRANSLATE_NOOP("frmMain", "数据长度"), "txtDataLength", "2"},
        {5, QT_TRANSLATE_NOOP("frmMain", "通道号"), "txtChannel", "4"},
    };
    int left = 120;
    for (const Pair &pair : row) {
        label(f, at("Label8", pair.label), Text::tr(pair.caption),
              twips(left, 300, 900, kBoxHeight));
        centredBox(f, QLatin1String(pair.box), QLatin1String(pair.text),
                   twips(left + 960, 300, 1080, kBoxHeight));
        // Pairs start at 120, 2400, 4680, 6960 and 9240. The last box ends at 9240 + 960 + 1080 =
        // 11280, inside the frame's 11535; a sixth pair would not fit.
        left += 2280;
    }
}

void buildStatusFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame6"), Text::tr("运行状态指示"),
                    twips(11760, 360, 3735, 735));
    auto *holder = named(new QFrame(f), QStringLiteral("Picture2"), twips(240, 270, 360, 360));
    holder->setFrameShape(QFrame::NoFrame);
    // Stacked in this order, the red lamp is in front until the first request shows the link.
    const char *const images[][2] = {
        {"imgConnected", ":/images/lamp-green.png"},
        {"ImgYellow", ":/images/lamp-yellow.png"},
        {"imgNotConnected", ":/images/lamp-red.png"},
    };
    // The three lamps share one place and none is hidden: a later child covers the earlier ones.
    // MainWindow changes the visible lamp by bringing another to the front by its name.
    for (const auto &image : images) {
        auto *lamp = picture(holder, QLatin1String(image[0]), QLatin1String(image[1]),
                             twips(60, 60, 240, 240));
        lamp->setToolTip(Text::tr("数据采集通讯状态指示"));
    }
    label(f, QStringLiteral("lblCounter"), QStringLiteral("0"), twips(840, 300, 2700, kBoxHeight),
          Qt::AlignCenter);
}

// One group of 26 readings in two columns of 13. group goes into the names of the boxes and labels
// (txtValue1 to txtValue6), while name is that of the frame, whose index follows another order.
void buildValueGroup(QWidget *parent, int group, const QString &name, const QString &caption,
                     int left)
{
    auto *g = frame(parent, name, caption, twips(left, 240, 2475, 5595));
    const QString boxes = QStringLiteral("txtValue%1").arg(group);
    const QString labels = QStringLiteral("lblValue%1").arg(group);
    for (int k = 0; k < 26; ++k) {
        // The division must come first: k / 13 is 0 or 1 and picks the column. For k = 17 the
        // column starts at 1215 and the top is 300 + 4 * 400 = 1900. The names count from 0 and
        // the captions from 1, so this box has index 17 and the caption "18#".
        const int column = k / 13 * 1215;
        const int top = 300 + k % 13 * 400;
        label(g, kit::indexedName(labels, k), QStringLiteral("%1#").arg(k + 1),
              twips(column + 45, top, 390, 345), Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for the longest reading, "-255.35".
        box(g, kit::indexedName(boxes, k), QStringLiteral("0"), twips(column + 450, top, 780, 345));
    }
}

void buildValueGroups(QWidget *page)
{
    // Index 0 is the outer frame that holds the six groups, so it must not appear among the group
    // indexes below.
    auto *f = frame(page, at("Frame2", 0), QString(), twips(120, 1080, 15375, 6015));
    // Left to right the groups are 1 to 6; their frame indexes come from the form's history.
    const int frames[] = {5, 1, 2, 3, 4, 9};
    // The pitch is 2496 twips for groups 2475 wide, which leaves 21 between neighbours. The last
    // group ends at 12720 + 2475 = 15195, inside the outer frame's 15375.
    const int lefts[] = {240, 2736, 5232, 7728, 10224, 12720};
    for (int g = 0; g < 6; ++g)
        buildValueGroup(f, g + 1, at("Frame2", frames[g]), Text::tr("温度组%1").arg(g + 1),
                        lefts[g]);
}

// index tells the two loop frames apart: it is the index of txtTimerSet and also picks the
// caption's index (4 or 6) and the starting interval (1000 or 3000). buttons holds object names
// and captions their texts; both need the same length, as they are read in step.
void buildLoopFrame(QWidget *page, const QString &name, const QString &caption, int left,
                    int width, int index, const QStringList &buttons, const QStringList &captions)
{
    auto *f = frame(page, name, caption, twips(left, 7080, width, 1215));
    label(f, at("Label8", index == 0 ? 4 : 6), Text::tr("定时时长(ms)"),
          twips(120, 510, 1200, kBoxHeight));
    box(f, at("txtTimerSet", index), index == 0 ? QStringLiteral("1000") : QStringLiteral("3000"),
               twips(1380, 510, 1200, kBoxHeight));
    // Three buttons start at 2820, 4380 and 5940, and the last ends at 7380. That fits the
    // narrower frame of 7575; a fourth would not.
    for (int k = 0; k < buttons.size(); ++k)
        button(f, buttons.at(k), captions.at(k), twips(2820 + k * 1560, 480, 1440, kButtonHeight));
}

void buildDataPage(QWidget *page)
{
    buildModbusFrame(page);
    buildStatusFrame(page);
    buildValueGroups(page);
    buildLoopFrame(page, QStringLiteral("Frame11"), Text::tr("单通道操作"), 120, 7695, 0,
                   {QStringLiteral("comDoOnce"), QStringLiteral("cmdOneM"), QStringLiteral("cmdStopOnce")},
                   {Text::tr("单次"), Text::tr("循环"), Text::tr("停止")});
    buildLoopFrame(page, QStringLiteral("Frame18"), Text::tr("10通道操作"), 7920, 7575, 1,
                   {QStringLiteral("cmdOnceDo1"), QStringLiteral("CmdReadDataCircle"),
                    QStringLiteral("cmdStopCircle")},
                   {Text::tr("单次"), Text::tr("循 坏"), Text::tr("停止")});
}

// ---- tab 1 "传感器操作" ----

QString kSensorNote()
{
    // A function and not a constant: tr() must run after main has installed the translation, and a
    // constant of the namespace would be set before that. The text is taken when the window is
    // built and does not follow a later change of language.
    return Text::tr("操作前请确保传感器已接入到需要操作的设备指定通道");
}

void buildReadInFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame9"), Text::tr("传感器序列号写操作(命令功能号0x22)"),
                    twips(120, 600, 5895, 2175));
    label(f, at("Label2", 3), Text::tr("地址"), twips(120, 390, 900, kBoxHeight));
    box(f, QStringLiteral("txtObjStationID"), QStringLiteral("01"), twips(1020, 390, 900, kBoxHeight));
    label(f, at("Label2", 2), Text::tr("通道号"), twips(2160, 390, 900, kBoxHeight));
    box(f, QStringLiteral("txtObjChnid"), QStringLiteral("01"), twips(3060, 390, 900, kBoxHeight));
    label(f, at("Label2", 4), Text::tr("位置编号"), twips(120, 900, 900, kBoxHeight));
    box(f, QStringLiteral("txtSensorReadID"), QStringLiteral("1"), twips(1020, 900, 900, kBoxHeight));
    auto *readIn = button(f, QStringLiteral("cmdAutoInput"), Text::tr("手动读入"),
                          twips(4260, 870, 1440, kButtonHeight));
    // QPushButton declares no such property, so this creates a dynamic one. It is read back by the
    // same string, and a misspelt name yields an empty value instead of an error.
    readIn->setProperty("Tag", kSensorNote());
    note(f, at("Label2", 10), kSensorNote(), twips(120, 1440, 5640, 600));
}

void buildSearchFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame4"), Text::tr("自动搜索"),
                    twips(6240, 600, 3375, 2175));
    label(f, at("Label2", 16), Text::tr("地址"), twips(120, 390, 900, kBoxHeight));
    box(f, QStringLiteral("txtSearchAdd"), QStringLiteral("01"), twips(1020, 390, 900, kBoxHeight));
    label(f, at("Label2", 5), Text::tr("通道号"), twips(120, 900, 900, kBoxHeight));
    box(f, QStringLiteral("txtSearchChannel"), QStringLiteral("01"), twips(1020, 900, 900, kBoxHeight));
    label(f, at("Label2", 17), Text::tr("通道数"), twips(120, 1410, 900, kBoxHeight));
    box(f, QStringLiteral("txtSearchNum"), QStringLiteral("01"), twips(1020, 1410, 900, kBoxHeight));
    auto *search = button(f, QStringLiteral("cmdAutoSearch"), Text::tr("自动搜索"),
                          twips(2100, 1380, 1140, kButtonHeight));
    search->setProperty("Tag", kSensorNote());
}

void buildWriteFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame16"), Text::tr("批量写入序列号到设备"),
                    twips(120, 2880, 9435, 5355));
    label(f, at("Label2", 15), Text::tr("64位一线传感器序列号"), twips(120, 360, 2520, kBoxHeight));
    label(f, QStringLiteral("Label11"), Text::tr("(十六进制)"), twips(2640, 360, 1440, kBoxHeight));
    // Two rows of four: k = 5 goes to column 1 of row 1, at 120 + 1140 = 1260 and 870 + 510 =
    // 1380. The index runs along the first row and then the second.
    for (int k = 0; k < 8; ++k)
        centredBox(f, at("txtSenseSn", k), k == 0 ? QStringLiteral("40") : QStringLiteral("0"),
                   twips(120 + k % 4 * 1140, 870 + k / 4 * 510, 1020, kBoxHeight));
    label(f, at("Label2", 18), Text::tr("通道号"), twips(120, 2040, 1200, kBoxHeight));
    box(f, QStringLiteral("txtObjChannelID"), QStringLiteral("01"), twips(1320, 2040, 900, kBoxHeight));
    label(f, at("Label2", 14), Text::tr("传感器序号"), twips(2520, 2040, 1200, kBoxHeight));
    box(f, QStringLiteral("txtObjSensorid"), QStringLiteral("01"), twips(3720, 2040, 900, kBoxHeight));
    label(f, QStringLiteral("Label14"), Text::tr("定时时长"), twips(4920, 2040, 1200, kBoxHeight));
    box(f, QStringLiteral("txtTimer5"), QStringLiteral("2000"), twips(6120, 2040, 1200, kBoxHeight));
    label(f, QStringLiteral("Label15"), Text::tr("状态"), twips(120, 2640, 1200, kBoxHeight));
    box(f, QStringLiteral("txtInSN"), QString(), twips(1320, 2640, 7920, kBoxHeight));
    const char *const buttons[][2] = {
        {"cmdFirst", QT_TRANSLATE_NOOP("frmMain", "手动写入第一个")},
        {"cmdWriteNext", QT_TRANSLATE_NOOP("frmMain", "手动写入下一个")},
        {"cmdWriteAllSn", QT_TRANSLATE_NOOP("frmMain", "自动写入")},
        {"cmdStopWrite", QT_TRANSLATE_NOOP("frmMain", "停止写入")},
    };
    // The bound repeats the number of rows in the table above and must change with it.
    for (int k = 0; k < 4; ++k)
        button(f, QLatin1String(buttons[k][0]), Text::tr(buttons[k][1]),
               twips(120 + k * 2280, 3360, 2100, 480));
    // The loop keeps no pointers, so the button is fetched by its name. This has to stay after the
    // loop that makes it.
    kit::control<QPushButton>(f, QStringLiteral("cmdWriteAllSn"))
        ->setProperty("Tag", Text::tr("将文件导入的传感器序列号一次性写入到模块存储器"));
}

void buildSerialReadFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame13"), Text::tr("读设备指定位置传感器序列号"),
                    twips(9840, 600, 5655, 7815));
    label(f, at("Label2", 0), Text::tr("设备地址"), twips(120, 390, 1680, kBoxHeight));
    box(f, QStringLiteral("txtSta"), QStringLiteral("01"), twips(1800, 390, 1200, kBoxHeight));
    label(f, at("Label2", 9), Text::tr("通道号"), twips(120, 870, 1680, kBoxHeight));
    box(f, QStringLiteral("txtChnId"), QStringLiteral("01"), twips(1800, 870, 1200, kBoxHeight));
    label(f, at("Label2", 6), Text::tr("读取序列号总数"), twips(120, 1350, 1680, kBoxHeight));
    box(f, QStringLiteral("TXTsensorID"), QStringLiteral("16"), twips(1800, 1350, 1200, kBoxHeight));
    // An explicit hide() stays in force when the window is shown, so the label does not appear,
    // yet it can still be found by name.
    label(f, at("Label2", 1), Text::tr("通道编号"), twips(3240, 870, 1200, kBoxHeight))->hide();
    textArea(f, QStringLiteral("txtSn"), twips(120, 1860, 5400, 4560));
    button(f, QStringLiteral("cmdReadSensorID"), Text::tr("读序列号"), twips(120, 6540, 2640, kButtonHeight));
    button(f, QStringLiteral("cmdSaveSn"), Text::tr("保存序列号"), twips(2880, 6540, 2640, kButtonHeight));
    button(f, QStringLiteral("cmdClearSn"), Text::tr("清空序列号"), twips(120, 7080, 2640, kButtonHeight));
    button(f, QStringLiteral("cmdOpenFile"), Text::tr("从文件导入序列号"), twips(2880, 7080, 2640, kButtonHeight));
}

void buildSensorPage(QWidget *page)
{
    buildReadInFrame(page);
    buildSearchFrame(page);
    buildWriteFrame(page);
    buildSerialReadFrame(page);
}

// ---- tab 2 "仪器设置" ----

void buildUserFrames(QWidget *page)
{
    auto *users = frame(page, QStringLiteral("Frame3"), Text::tr("现有用户"),
                        twips(240, 720, 2895, 6015));
    label(users, at("Label1", 4), Text::tr("用户名"), twips(120, 300, 1200, kBoxHeight));
    // UserName is a list, not a text box. It starts empty; nothing is filled in while the window
    // is built.
    named(new QListWidget(users), QStringLiteral("UserName"), twips(120, 690, 2655, 5175));

    auto *add = frame(page, QStringLiteral("FrmAddUser"), Text::tr("新增用户"),
                      twips(3240, 720, 5295, 6015));
    label(add, at("Label2", 11), Text::tr("用户名："), twips(240, 600, 1080, kBoxHeight));
    auto *name = box(add, QStringLiteral("txtAddUser"), QString(), twips(1320, 600, 3600, kBoxHeight));
    name->setToolTip(Text::tr("管理用户并设置权限，防止非法用户对系统进行控制操作"));
    label(add, at("Label2", 12), Text::tr("密  码："), twips(240, 1200, 1080, kBoxHeight));
    auto *password = box(add, QStringLiteral("txtAddPass"), QString(), twips(1320, 1200, 3600, kBoxHeight));
    password->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*". The login window's password box uses the same mask.
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    button(add, QStringLiteral("cmdAddUser"), Text::tr("增加用户"), twips(1320, 1920, 1560, 480));
    button(add, QStringLiteral("CmdDelUser"), Text::tr("删除用户"), twips(3360, 1920, 1560, 480));
}

void buildPortFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame5"), Text::tr("串口设置"),
                    twips(8760, 720, 6615, 855));
    // Entry n - 1 is COMn, so a list index is one less than the port number: COM4 has index 3.
    QStringList ports;
    for (int n = 1; n <= rtu::MaxPortNumber; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    label(f, QStringLiteral("Label3"), Text::tr("串口号"), twips(120, 330, 780, kBoxHeight));
    dropDown(f, QStringLiteral("Combo1"), ports, QStringLiteral("COM4"), twips(900, 330, 1500, kBoxHeight));
    label(f, at("Label5", 2), Text::tr("波特率"), twips(2640, 330, 780, kBoxHeight));
    dropDown(f, QStringLiteral("Combo2"), {QStringLiteral("9600"), QStringLiteral("19200")},
             QStringLiteral("19200"), twips(3420, 330, 1500, kBoxHeight));
    button(f, QStringLiteral("cmdCom"), Text::tr("保存设置"), twips(5100, 300, 1380, kButtonHeight));
}

void buildModuleFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame17"), Text::tr("模块设置"),
                    twips(8760, 1800, 6615, 4935));
    label(f, at("Label5", 1), Text::tr("模块总数"), twips(120, 390, 1800, kBoxHeight));
    box(f, QStringLiteral("txtModuleNum"), QStringLiteral("2"), twips(1920, 390, 1200, kBoxHeight));
    // A note has 600 twips, 40 pixels, for its lines: this one ends at 1440, before the next row
    // at 1560.
    note(f, at("Label5", 3), Text::tr("检测系统中存储的模块总数，本设置表示检测循环中，被检测到的模块总数"),
         twips(120, 840, 6360, 600));
    label(f, at("Label12", 0), Text::tr("通道数"), twips(120, 1560, 1800, kBoxHeight));
    box(f, QStringLiteral("txtChnnelNum"), QStringLiteral("1"), twips(1920, 1560, 1200, kBoxHeight));
    note(f, at("Label12", 2), Text::tr("每个模块包含通道数，温度模块从1-64个通道，温湿度为2个通道"),
         twips(120, 2010, 6360, 600));
    label(f, at("Label5", 4), Text::tr("支持传感器数"), twips(120, 2730, 1800, kBoxHeight));
    box(f, QStringLiteral("txtMaxofSensor"), QStringLiteral("2"), twips(1920, 2730, 1200, kBoxHeight));
    label(f, QStringLiteral("Label13"), Text::tr("默认操作设备地址"), twips(120, 3240, 1800, kBoxHeight));
    box(f, QStringLiteral("txtDoADDress"), QStringLiteral("1"), twips(1920, 3240, 1200, kBoxHeight));
    button(f, QStringLiteral("cmdSaveSet"), Text::tr("保存设置"), twips(1920, 3960, 1440, 480));
}

// "将地址      改为" reads around its first box: the run of spaces is drawn as wide as the box
// needs, while the caption itself stays as written.
class GapLabel : public QLabel {
public:
    // gap is in pixels, unlike most measures here, because it is added to text widths that the
    // font gives in pixels.
    GapLabel(const QString &caption, int gap, QWidget *parent) : QLabel(caption, parent), gap_(gap) {}

    // Measured anew from the current font and text, so a box placed over the gap has to be placed
    // after both are set.
    int gapLeft() const { return fontMetrics().horizontalAdvance(part(0)); }
    int gapRight() const { return gapLeft() + gap_; }
    QSize sizeHint() const override
    {
        // First part, gap and second part, with 2 pixels to spare. With parts of 36 and 24 pixels
        // and a gap of 62 the width is 36 + 62 + 24 + 2 = 124.
        return {gapRight() + fontMetrics().horizontalAdvance(part(1)) + 2, QLabel::sizeHint().height()};
    }

protected:
    // Replaces QLabel's own painting: the two parts are drawn separately, so that the second
    // begins after the gap and not after the width of the spaces. Drawing through the style keeps
    // the look of a disabled label.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = contentsRect();
        const int flags = Qt::AlignLeft | Qt::AlignVCenter;
        style()->drawItemText(&painter, r, flags, palette(), isEnabled(), part(0), foregroundRole());
        style()->drawItemText(&painter, r.adjusted(gapRight(), 0, 0, 0), flags, palette(),
                              isEnabled(), part(1), foregroundRole());
    }

private:
    QString part(int k) const
    {
        // The gap is the caption's run of spaces, so a caption of several words keeps them.
        static const QRegularExpression gap(QStringLiteral(" {2,}"));
        // "将地址      改为" gives two parts. A caption without a run of two or more spaces gives one,
        // which part(0) returns whole while part(1) is empty; the box would then follow the text.
        // A third part would not be drawn.
        const QStringList parts = text().split(gap, Qt::SkipEmptyParts);
        return k < parts.size() ? parts.at(k) : QString();
    }

    int gap_;
};

// left, top and the result are pixels, not twips. The row's width depends on the translated
// caption and its font, so the function returns the edge just past its second box for the caller
// to place what follows.
int buildChangeAddressRow(QWidget *f, int left, int top)
{
    const int boxWidth = px(810);
    const int height = px(kBoxHeight);
    // The box is 54 pixels wide and the gap 54 + 8 = 62. The box starts 4 pixels into the gap,
    // which leaves 4 on either side.
    auto *caption = new GapLabel(Text::tr("将地址      改为"), boxWidth + px(120), f);
    caption->setObjectName(at("Label2", 7));
    caption->setGeometry(QRect(QPoint(left, top), QSize(caption->sizeHint().width(), height)));
    box(f, at("txtSetID", 0), QStringLiteral("1"),
               QRect(left + caption->gapLeft() + px(60), top, boxWidth, height))->raise();
    // QRect::right() is the last pixel inside, one less than left + width. A caption at 624 that
    // is 124 wide gives 747, and the second box starts at 747 + 6 = 753.
    const int second = caption->geometry().right() + px(90);
    box(f, at("txtSetID", 1), QStringLiteral("1"), QRect(second, top, boxWidth, height));
    return second + boxWidth;
}

void buildAddressFrame(QWidget *page)
{
    auto *f = frame(page, QStringLiteral("Frame12"), Text::tr("设备ID修改操作(子功能号0x0B )"),
                    twips(240, 6840, 15135, 1095));
    label(f, QStringLiteral("Label10"), Text::tr("设备地址的值范围为1-249,250为通配地址"),
          twips(120, 300, 4920, 330));
    auto *warning = label(f, at("Label2", 13), Text::tr("地址不允许为00,若为00，下位机不响应"),
                          twips(120, 660, 4920, 330));
    kit::setTextColor(warning, QColor(255, 0, 0));
    label(f, at("Label2", 8), Text::tr("当前地址："), twips(5280, 450, 1140, kBoxHeight));
    box(f, QStringLiteral("txtCurrentAdd"), QStringLiteral("0"), twips(6420, 450, 900, kBoxHeight));
    button(f, QStringLiteral("cmdReadAdd"), Text::tr("读取地址"), twips(7500, 420, 1380, kButtonHeight));
    // The button is placed from the returned edge, so a longer caption in another language pushes
    // it to the right instead of running under it.
    const int right = buildChangeAddressRow(f, px(9360), px(450));
    button(f, QStringLiteral("cmdChangeID"), Text::tr("修改"),
           QRect(right + px(180), px(420), px(1200), px(kButtonHeight)));
}

void buildSettingsPage(QWidget *page)
{
    buildUserFrames(page);
    buildPortFrame(page);
    buildModuleFrame(page);
    buildAddressFrame(page);
}

// ---- tab 3 "关于软件" ----

void buildAboutPage(QWidget *page)
{
    picture(page, QStringLiteral("imgAbout"), QStringLiteral(":/images/about.png"),
            twips(1320, 1860, 6015, 3615));
    const QString lines[] = {
        Text::tr("QT6400K 是 QT6400 系列多通道温度采集模块的配置工具：经串口以 Modbus RTU "
                 "协议读取各通道传感器的温度，读取、保存、导入并写入一线传感器的64位序列号，"
                 "读取和修改模块的总线地址。"),
        Text::tr("软件版本：%1").arg(QLatin1String(QT6400K_VERSION)),
        Text::tr("使用帮助：请阅读随程序提供的 README，或联系 QT6400K 开发组"),
        Text::tr("通讯参数：Modbus RTU，9600 或 19200 波特，无校验，8 位数据，1 位停止"),
        Text::tr("QT6400K 开发组 出品，随 QT6400 系列模块提供给现场技术人员使用"),
    };
    note(page, at("lblAbout", 0), lines[0], twips(7800, 1860, 7200, 1440));
    // Entries 1 to 4 go on single lines at 3480, 3960, 4440 and 4920. Entry 0 is placed separately
    // because it wraps over several lines.
    for (int k = 1; k < 5; ++k)
        label(page, at("lblAbout", k), lines[k], twips(7800, 3480 + (k - 1) * 480, 7200, kBoxHeight));
}

// The timers are given the form itself, not the client area. No pointer is kept here; a timer is
// told apart by the name it is given.
void buildTimers(QWidget *form)
{
    new rtu::FormTimer(QStringLiteral("Timer1"), form, 3000, false);
    new rtu::FormTimer(QStringLiteral("Timer2"), form, 3000, false);
    new rtu::FormTimer(QStringLiteral("Timer7"), form, 0, false);
    // The write walk's timer stays enabled: an interval above 0 starts it, 0 stops it.
    new rtu::FormTimer(QStringLiteral("Timer5"), form, 0, true);
    new rtu::FormTimer(QStringLiteral("Timer6"), form, 0, false);
}

// In pixels, not twips. It is the size of the drawn form without menu bar and status bar.
constexpr QSize ClientSize(1049, 656);

// Below the client area: the port, its line settings and the state of the link. The bar keeps
// one height, so the client area keeps its size whatever the labels say.
QStatusBar *buildStatusBar(QWidget *form)
{
    auto *status = new QStatusBar(form);
    status->setObjectName(QStringLiteral("staMain"));
    status->setSizeGripEnabled(false);
    for (const char *name : {"lblStaPort", "lblStaOpen", "lblStaLine", "lblStaLink", "lblStaEvent"}) {
        auto *label = new QLabel(status);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(4, 0, 12, 0);
        status->addWidget(label);
    }
    // Taken after the labels are in, because the size hint depends on them.
    status->setFixedHeight(status->sizeHint().height());
    return status;
}

// The drawn form becomes the client area under a menu bar: every control keeps its place
// relative to it, and the window grows by the bar's height.
QWidget *placeWindow(QWidget *form)
{
    form->setWindowTitle(Text::tr("QT6400K2-300 温度采集模块工具软件V14.11.13"));
    form->setWindowIcon(QIcon(QStringLiteral(":/images/qt6400k.png")));
    auto *layout = new QVBoxLayout(form);
    layout->setObjectName(QStringLiteral("frmMainLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the layout from setting a minimum size on the window from its contents.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto *bar = new QMenuBar(form);
    bar->setObjectName(QStringLiteral("mnuMain"));
    // MainWindow looks this menu up by name to add its own actions, so it must exist before they
    // are added.
    bar->addMenu(Text::tr("工具(&T)"))->setObjectName(QStringLiteral("mnuTools"));
    layout->setMenuBar(bar);
    auto *client = new QWidget(form);
    client->setObjectName(QStringLiteral("frmMainClient"));
    client->setMinimumSize(QSize(0, 0));
    layout->addWidget(client, 1);
    QStatusBar *status = buildStatusBar(form);
    layout->addWidget(status);
    // The height adds both bars to the client area: bars of 22 and 24 pixels would make a window
    // of 656 + 22 + 24 = 702.
    form->resize(ClientSize.width(),
                 ClientSize.height() + bar->sizeHint().height() + status->height());
    // The layout has not run yet, so the client area gets its size by hand; until the window is
    // laid out it would otherwise report a default one.
    client->resize(ClientSize);
    // Needs the size set above. Without a screen the window stays where the system puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    return client;
}

} // namespace

// Fills an empty form, whose children own everything made here through their parents. The order
// matters: placeWindow makes the client area, the tab control goes into it, and Frame1 comes after
// the tab control it has to cover. MainWindow calls this before it makes its panels and looks up
// controls by name.
void buildMainWindowControls(QWidget *form)
{
    QWidget *client = placeWindow(form);
    // Gets its place before addPages, which copies the size into the canvases.
    auto *tabs = named(new QTabWidget(client), QStringLiteral("SSTab1"), twips(0, 0, 15645, 9855));
    const QList<QWidget *> pages = addPages(
        tabs, {Text::tr("数据查询"), Text::tr("传感器操作"), Text::tr("仪器设置"),
               Text::tr("关于软件")});
    buildDataPage(pages.at(0));
    buildSensorPage(pages.at(1));
    buildSettingsPage(pages.at(2));
    buildAboutPage(pages.at(3));
    tabs->setCurrentIndex(0);
    buildCommandFrame(client);
    buildTimers(form);
}

} // namespace app
