// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Importing a serial-number file (cmdOpenFile): the entries go into ImportedSerials, the
// listing into txtSn and the first entry into txtSenseSn(0) to (7).

#include "kit/formcontext.h"
#include "serials/serialframes.h"

#include <QObject>

namespace serials {

class SerialImport : public QObject {
    Q_OBJECT
public:
    SerialImport(const kit::FormContext &ctx, SerialTables &tables, QObject *parent = nullptr);

private:
    void openFileClicked();
    void failImport();

    kit::FormContext ctx_;
    SerialTables &tables_;
};

} // namespace serials
