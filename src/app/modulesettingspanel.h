#pragma once
// The module-settings frame Frame17 and its save cmdSaveSet.

#include "app/formcontext.h"
#include "app/usertable.h"

#include <QObject>

namespace app {

class ModuleSettingsPanel : public QObject {
    Q_OBJECT
public:
    ModuleSettingsPanel(const FormContext &ctx, UserTable &users, QObject *parent = nullptr);

private:
    FormContext ctx_;
    UserTable &users_;
};

} // namespace app
