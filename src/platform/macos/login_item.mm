#include "platform/macos/login_item.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

#include "platform/macos/ns_text.h"

#include <string>

namespace trellin::platform::macos {
namespace {

Result<> outcome(BOOL done, NSError* error, const char* what) {
    if (done) return {};
    std::string reason = error ? std_text([error localizedDescription]) : std::string("no reason given");
    return fail(std::string(what) + ": " + reason);
}

}  // namespace

Result<> register_login_item() {
    NSError* error = nil;
    BOOL done = [[SMAppService mainAppService] registerAndReturnError:&error];
    return outcome(done, error, "cannot register the login item");
}

Result<> unregister_login_item() {
    NSError* error = nil;
    BOOL done = [[SMAppService mainAppService] unregisterAndReturnError:&error];
    return outcome(done, error, "cannot unregister the login item");
}

}  // namespace trellin::platform::macos
