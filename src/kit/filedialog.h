// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real CommonDialog1: QFileDialog windows with the settings the features give.

#include "kit/commondialog.h"

class QWidget;

namespace kit {

class FileDialog : public CommonDialog {
    Q_OBJECT
public:
    explicit FileDialog(QWidget *window);

    bool ShowOpen() override;
    bool ShowSave() override;

private:
    QWidget *window_;
};

} // namespace kit
