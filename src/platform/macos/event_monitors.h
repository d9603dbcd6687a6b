#pragma once
// Local event monitors (Apple only: AppKit takes a block). A handler runs on
// the main thread for every such event the application receives; it returns
// true to swallow the event, false to let it go on as usual. Installed for
// the life of the process.
#import <AppKit/AppKit.h>

#include <functional>

namespace trellin::platform::macos {

void monitor_scroll_wheel(std::function<bool(NSEvent* event)> handler);

}  // namespace trellin::platform::macos
