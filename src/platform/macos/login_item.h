#pragma once
// Launch at login through the application's own login item (Apple only:
// ServiceManagement's SMAppService).
#include "common/result.h"

namespace trellin::platform::macos {

Result<> register_login_item();
Result<> unregister_login_item();

}  // namespace trellin::platform::macos
