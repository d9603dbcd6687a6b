#pragma once
// The login item's state as ServiceManagement reports it
// (SMAppService.status), in the shell's terms.
#import <Foundation/Foundation.h>

#include "platform/shell.h"

namespace trellin::platform::macos {

// `status` is an SMAppServiceStatus. A value this program does not know
// counts as not found: the check mark goes off, and choosing the entry
// registers the app again.
LoginItemStatus login_item_state(NSInteger status);

}  // namespace trellin::platform::macos
