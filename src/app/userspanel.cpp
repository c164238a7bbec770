/*
 * Keeps a reference to the caller's user table, which must outlive the panel.
 */
#include "app/userspanel.h"

namespace app {

UsersPanel::UsersPanel(const FormContext &ctx, UserTable &users, QObject *parent)
    : QObject(parent), ctx_(ctx), users_(users)
{
}

} // namespace app
