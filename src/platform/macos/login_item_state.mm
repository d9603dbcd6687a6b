#include "platform/macos/login_item_state.h"

namespace trellin::platform::macos {

// SMAppServiceStatus: https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.enum
// (notRegistered 0, enabled 1, requiresApproval 2, notFound 3).
LoginItemStatus login_item_state(NSInteger status) {
    switch (status) {
    case 0: return LoginItemStatus::not_registered;
    case 1: return LoginItemStatus::enabled;
    case 2: return LoginItemStatus::requires_approval;
    default: return LoginItemStatus::not_found;
    }
}

}  // namespace trellin::platform::macos
