// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts cut off in their boxes: every label, button, frame title and tab of a window whose text
// (as the font draws it) is wider than the room its control leaves it. GUI tests only.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>

namespace testsupport {

// What the control shows: a single '&' marks the accelerator and is not drawn.
inline QString shownText(const QString &text)
{
    QString shown;
    // A '&' is skipped and the character after it is taken unseen, so "&User" gives "User" and "A
    // && B" gives "A & B". A '&' at the very end has nothing to mark and stays.
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text.at(k) == QLatin1Char('&') && k + 1 < text.size())
            ++k;
        shown += text.at(k);
    }
    return shown;
}

inline QString controlName(const QWidget *w)
{
    // A control without an object name is described by its class and its nearest named ancestor,
    // such as "a QLabel in frame1". The loop ends as soon as a name is found; with no named
    // ancestor the result is empty.
    QString name = w->objectName();
    for (const QWidget *p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = QStringLiteral("a %1 in %2").arg(QLatin1String(w->metaObject()->className()), p->objectName());
    return name;
}

inline QString cut(const QWidget *w, const QString &text, int needed, int room)
{
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(controlName(w), text).arg(needed).arg(room);
}

inline int labelRoom(const QLabel *label)
{
    // The margin counts on both sides, the indent once. QLabel's default indent is negative and
    // must not add room, hence the qMax. Contents 100 wide, margin 2 and indent 5 leave 100 - 4 -
    // 5 = 91.
    return label->contentsRect().width() - 2 * label->margin() - qMax(label->indent(), 0);
}

inline void checkLabel(const QLabel *label, QStringList &faults)
{
    const QString text = shownText(label->text());
    // A blank label has nothing to cut, and one with a picture is not measured as text.
    if (text.trimmed().isEmpty() || !label->pixmap().isNull())
        return;
    const QFontMetrics fm = label->fontMetrics();
    const int room = labelRoom(label);
    if (label->wordWrap()) {
        // Wrapped text grows downwards, so its height is compared, not its width. The rectangle is
        // as wide as the label's room and far taller than a label, so that only the width shapes
        // the lines.
        const QRect r(0, 0, room, 100000);
        const int height = fm.boundingRect(r, Qt::TextWordWrap, text).height();
        if (height > label->contentsRect().height())
            faults << cut(label, text, height, label->contentsRect().height()) + QStringLiteral(" (height)");
        return;
    }
    const int needed = fm.horizontalAdvance(text);
    if (needed > room)
        faults << cut(label, text, needed, room);
}

inline void checkButton(const QAbstractButton *button, QStringList &faults)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    const QStyle *style = button->style();
    // Starts from the full contents width and takes off what the style draws beside the text. A
    // button that is none of the three kinds below keeps the whole width, less its icon.
    int room = button->contentsRect().width();
    if (qobject_cast<const QPushButton *>(button)) {
        // Margin and frame stand on both sides: with a margin of 6 and a frame of 2, a button 100
        // wide leaves 100 - 12 - 4 = 84 for the text.
        room -= 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    } else if (qobject_cast<const QCheckBox *>(button)) {
        room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        room -= style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button)
            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    }
    if (!button->icon().isNull())
        room -= button->iconSize().width() + 4;
    const int needed = button->fontMetrics().horizontalAdvance(text);
    if (needed > room)
        faults << cut(button, text, needed, room);
}

inline void checkGroupBox(const QGroupBox *box, QStringList &faults)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    // initFrom() fills in only the general widget state. Without the title the style would place a
    // label for an empty text, and the check below would find nothing.
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The check box stands before the title and pushes it along, so the style has to know of it.
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxLabel, box);
    // QRect::right() is left + width - 1, hence the + 1 in the message. A label from 8 and 60 wide
    // ends at 67; in a box 60 wide, whose last column is 59, it is reported as needing 68 and
    // having 60.
    if (label.right() > box->rect().right())
        faults << cut(box, shownText(box->title()), label.right() + 1, box->width());
}

inline void checkTabs(const QTabBar *bar, QStringList &faults)
{
    for (int k = 0; k < bar->count(); ++k) {
        const QString text = shownText(bar->tabText(k));
        const QRect tab = bar->tabRect(k);
        const int needed = bar->fontMetrics().horizontalAdvance(text);
        // A tab is cut either by the end of the bar or by its own width, and the smaller room is
        // reported: in a bar 200 wide, a tab 80 wide that starts at 150 has 50.
        if (tab.right() > bar->rect().right() || needed > tab.width())
            faults << cut(bar, text, needed, qMin(tab.width(), bar->width() - tab.left()));
    }
}

// Controls hidden on purpose are left out; those on another page of a tab control are not.
inline bool shown(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget()) {
        // A tab control hides its pages but the current one, and they lie in a QStackedWidget.
        // Being hidden is therefore forgiven for a page itself, but not for a control or frame
        // inside it.
        const bool page = p->parentWidget() && p->parentWidget()->inherits("QStackedWidget");
        if (p->isHidden() && !page)
            return false;
    }
    return true;
}

// Searches the descendants at any depth; the window itself is not checked. An empty list means
// that no cut was found. A control goes to one check at most, by its class, and other classes are
// passed over.
inline QStringList cutTexts(const QWidget *window)
{
    QStringList faults;
    const auto widgets = window->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!shown(w, window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            checkLabel(label, faults);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            checkButton(button, faults);
        else if (const auto *box = qobject_cast<const QGroupBox *>(w))
            checkGroupBox(box, faults);
        else if (const auto *bar = qobject_cast<const QTabBar *>(w))
            checkTabs(bar, faults);
    }
    return faults;
}

} // namespace testsupport
