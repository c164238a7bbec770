// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CommonDialog1 answered by the test: the next file name, or a cancel.

#include "kit/commondialog.h"

namespace testsupport {

class ScriptedDialog : public kit::CommonDialog {
public:
    bool ShowOpen() override { return answer(true); }
    bool ShowSave() override { return answer(false); }

    // The name the next dialog returns; an empty name cancels it. nextFileNames, when set, are
    // the names of a dialog that allows several (nextFileName is then not used).
    QString nextFileName;
    QStringList nextFileNames;
    int opens = 0;
    int saves = 0;

private:
    bool answer(bool open)
    {
        ++(open ? opens : saves);
        const QStringList names = nextFileNames.isEmpty() && !nextFileName.isEmpty()
                                      ? QStringList{nextFileName}
                                      : nextFileNames;
        if (names.isEmpty())
            return false;
        FileNames = names;
        FileName = names.first();
        return true;
    }
};

} // namespace testsupport
