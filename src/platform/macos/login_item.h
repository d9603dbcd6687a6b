#pragma once
// Launch at login through the application's own login item (Apple only:
// ServiceManagement's SMAppService). Any thread.
#include "common/result.h"
#include "platform/shell.h"

namespace trellin::platform::macos {

Result<> register_login_item();
Result<> unregister_login_item();
// What System Settings > General > Login Items says of this app.
LoginItemStatus login_item_status();
// Opens that pane, where the user allows the login item.
void open_login_item_settings();

}  // namespace trellin::platform::macos
