// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/formcontext.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

namespace kit {

QObject *findNamed(QWidget *form, const QString &name)
{
    // findChild searches descendants only, so the form's own name has to be compared first.
    if (form->objectName() == name)
        return form;
    QObject *found = form->findChild<QObject *>(name);
    if (!found)
        qFatal("the window has no control named %s", qPrintable(name));
    return found;
}

QString indexedName(const QString &array, int index)
{
    return QStringLiteral("%1(%2)").arg(array).arg(index);
}

void bringToFront(QWidget *form, const QString &image)
{
    // raise() only changes the stacking order among siblings: the other images stay visible
    // underneath.
    control<QWidget>(form, image)->raise();
}

void setTextColor(QWidget *box, const QColor &color)
{
    // Works on a copy of the box's palette, so its other colours survive. Edit boxes draw their
    // content with Text and labels with WindowText; setting both lets one call serve either kind.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    box->setPalette(palette);
}

QColor textColor(const QWidget *box)
{
    return box->palette().color(QPalette::Text);
}

void paintGroupRed(QWidget *form, int group, int first, int last)
{
    // Both ends are included: group 3 with 0 to 15 paints txtValue3(0) to txtValue3(15), and first
    // above last paints nothing.
    const QString array = QStringLiteral("txtValue%1").arg(group);
    for (int k = first; k <= last; ++k)
        setTextColor(control<QWidget>(form, indexedName(array, k)), QColor(255, 0, 0));
}

void stopLoops(QWidget *form)
{
    control<rtu::FormTimer>(form, QStringLiteral("Timer7"))->setEnabled(false);
    control<rtu::FormTimer>(form, QStringLiteral("Timer2"))->setEnabled(false);
}

} // namespace kit
