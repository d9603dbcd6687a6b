#include "platform/macos/login_item.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

#include "platform/macos/login_item_state.h"
#include "platform/macos/ns_text.h"

#include <string>

namespace trellin::platform::macos {
namespace {

Result<> outcome(BOOL done, NSError* error, const char* what) {
    if (done) return {};
    std::string reason = error ? std_text([error localizedDescription]) : std::string("no reason given");
    return fail(std::string(what) + ": " + reason);
}

// login_item_state() reads the raw values.
static_assert(SMAppServiceStatusNotRegistered == 0 && SMAppServiceStatusEnabled == 1 &&
              SMAppServiceStatusRequiresApproval == 2 && SMAppServiceStatusNotFound == 3);

}  // namespace

// These run on the core's worker threads, which have no autorelease pool of
// their own: each call brings one.
Result<> register_login_item() {
    @autoreleasepool {
        NSError* error = nil;
        BOOL done = [[SMAppService mainAppService] registerAndReturnError:&error];
        return outcome(done, error, "cannot register the login item");
    }
}

Result<> unregister_login_item() {
    @autoreleasepool {
        NSError* error = nil;
        BOOL done = [[SMAppService mainAppService] unregisterAndReturnError:&error];
        return outcome(done, error, "cannot unregister the login item");
    }
}

// https://developer.apple.com/documentation/servicemanagement/smappservice/status-swift.property
LoginItemStatus login_item_status() {
    @autoreleasepool {
        return login_item_state(static_cast<NSInteger>([[SMAppService mainAppService] status]));
    }
}

// https://developer.apple.com/documentation/servicemanagement/smappservice/opensystemsettingsloginitems()
void open_login_item_settings() { [SMAppService openSystemSettingsLoginItems]; }

}  // namespace trellin::platform::macos
