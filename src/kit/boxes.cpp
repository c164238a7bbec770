// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/boxes.h"

#include "kit/formcontext.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kit {

// Reads and sets the text of a form's widgets by name, each found through control(). boxText() and
// setBoxText() try the same three editor classes in turn and end the program with qFatal() for
// another kind of widget, so a new kind of box must be added to both. showModuleAddress() writes
// one number into four line edits.
QString boxText(QWidget *form, const QString &name)
{
    QWidget *box = control<QWidget>(form, name);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    // Formatting is dropped: only the plain characters are returned.
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        return rich->toPlainText();
    // qFatal() does not return, so no value is needed after it.
    qFatal("%s is not a text box", qPrintable(name));
}

void setBoxText(QWidget *form, const QString &name, const QString &text)
{
    QWidget *box = control<QWidget>(form, name);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->setText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->setPlainText(text);
    else
        qFatal("%s is not a text box", qPrintable(name));
}

void showModuleAddress(QWidget *form, int address)
{
    const QString text = QString::number(address);
    // The four boxes are set together so that they show the same address.
    for (const char *name : {"txtCurrentAdd", "txtStationID", "txtObjStationID", "txtSta"})
        control<QLineEdit>(form, QString::fromLatin1(name))->setText(text);
}

} // namespace kit
