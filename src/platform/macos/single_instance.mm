#include "platform/macos/single_instance.h"

#import <AppKit/AppKit.h>

#include "log/log.h"
#include "platform/macos/ns_text.h"

#include <unistd.h>

#include <memory>

namespace trellin::platform::macos {
namespace {

NSString* show_request_name(NSString* bundle_id) { return [bundle_id stringByAppendingString:@".show-about"]; }

}  // namespace

InstanceClaim claim_single_instance() {
    NSString* bundle_id = [[NSBundle mainBundle] bundleIdentifier];
    if (bundle_id == nil) return InstanceClaim::first;
    const pid_t own_pid = getpid();
    for (NSRunningApplication* running in [NSRunningApplication runningApplicationsWithBundleIdentifier:bundle_id]) {
        if ([running processIdentifier] == own_pid) continue;
        // Activation is cooperative since macOS 14: the first copy may take
        // the focus for its About window only if this one yields it.
        // https://developer.apple.com/documentation/appkit/nsapplication/yieldactivation(to:)
        [[NSApplication sharedApplication] yieldActivationToApplication:running];
        [[NSDistributedNotificationCenter defaultCenter] postNotificationName:show_request_name(bundle_id)
                                                                       object:nil
                                                                     userInfo:nil
                                                           deliverImmediately:YES];
        log::get("trellin")->info("Trellin already runs (process {}): asked it to show itself",
                                  static_cast<int>([running processIdentifier]));
        return InstanceClaim::handed_over;
    }
    return InstanceClaim::first;
}

void set_show_request_handler(std::function<void()> handler) {
    NSString* bundle_id = [[NSBundle mainBundle] bundleIdentifier];
    if (bundle_id == nil || !handler) return;
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    [[NSDistributedNotificationCenter defaultCenter] addObserverForName:show_request_name(bundle_id)
                                                                 object:nil
                                                                  queue:[NSOperationQueue mainQueue]
                                                             usingBlock:^(NSNotification*) {
                                                               (*shared)();
                                                             }];
}

}  // namespace trellin::platform::macos
