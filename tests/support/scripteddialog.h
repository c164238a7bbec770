#pragma once
// CommonDialog1 answered by the test: the next file name, or a cancel.

#include "kit/commondialog.h"

namespace testsupport {

class ScriptedDialog : public kit::CommonDialog {
public:
    bool ShowOpen() override { return answer(true); }
    bool ShowSave() override { return answer(false); }

    // The name the next dialog returns; an empty name cancels it.
    QString nextFileName;
    int opens = 0;
    int saves = 0;

private:
    bool answer(bool open)
    {
        ++(open ? opens : saves);
        if (nextFileName.isEmpty())
            return false;
        FileName = nextFileName;
        return true;
    }
};

} // namespace testsupport
