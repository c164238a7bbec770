// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text boxes by name, whatever their kind, and the boxes that several tabs share.

#include <QString>

class QWidget;

namespace kit {

// The text of a line, plain-text or rich-text box; any other control aborts with its name.
QString boxText(QWidget *form, const QString &name);
void setBoxText(QWidget *form, const QString &name, const QString &text);

// The module's bus address goes into every box that names it: txtCurrentAdd of the address
// tab, txtStationID of the data query, txtObjStationID and txtSta of the serial-number tab.
void showModuleAddress(QWidget *form, int address);

} // namespace kit
