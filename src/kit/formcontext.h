// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a feature panel is given: the main window's named controls (looked up by objectName),
// the serial component, the dispatcher, the shared window-level values, the two seams and where the files are.

#include "kit/commondialog.h"
#include "files/modulesettings.h"
#include "kit/prompt.h"
#include "mscomm/dispatcher.h"
#include "files/filelayout.h"
#include "mscomm/formtimer.h"
#include "mscomm/linkstate.h"
#include "mscomm/road.h"
#include "mscomm/serialcomm.h"

#include <QColor>
#include <QWidget>

namespace kit {

struct FormContext {
    QWidget *form = nullptr;                 // frmMain
    rtu::SerialComm *port = nullptr;        // MSComm1
    rtu::ReplyDispatcher *dispatcher = nullptr;
    rtu::Road *road = nullptr;              // every request goes out through it
    rtu::LinkState *state = nullptr;        // CommandKind, ReplyLength, CommandText, ...
    const rtu::ModuleSettings *module = nullptr;  // values read at start-up
    Prompt *prompt = nullptr;
    CommonDialog *dialog = nullptr;          // CommonDialog1
    rtu::FileLayout files;                  // where the settings and serial-number files are
};

// A named control of the window; a missing one is a programming error and aborts with its name.
QObject *findNamed(QWidget *form, const QString &name);
template <class T> T *control(QWidget *form, const QString &name)
{
    auto *found = qobject_cast<T *>(findNamed(form, name));
    if (!found)
        qFatal("control %s is not of the expected kind", qPrintable(name));
    return found;
}
// Array members carry their index in parentheses: "txtValue1(0)".
QString indexedName(const QString &array, int index);

// The three stacked status images: imgConnected, ImgYellow, imgNotConnected.
void bringToFront(QWidget *form, const QString &image);

// Text colour of a box, through its palette.
void setTextColor(QWidget *box, const QColor &color);
QColor textColor(const QWidget *box);
// Paints boxes first..last of value group 1 to 6 (txtValue1 to txtValue6) pure red.
void paintGroupRed(QWidget *form, int group, int first = 0, int last = 15);

// Disables the two loop timers, Timer7 and Timer2.
void stopLoops(QWidget *form);


} // namespace kit
