#pragma once
// Texts between the core (UTF-8 std::string) and AppKit (NSString).
#import <Foundation/Foundation.h>

#include <string>
#include <string_view>

namespace trellin::platform::macos {

// Never nil: invalid UTF-8 shows as U+FFFD and a NUL byte as U+FFFD too
// (speaker and favorite names come from the network).
NSString* ns_text(std::string_view text);

// The string's UTF-8 bytes; empty for nil.
std::string std_text(NSString* text);

}  // namespace trellin::platform::macos
