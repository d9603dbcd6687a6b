#include "platform/macos/ns_text.h"

#include "common/utf8.h"
#include "platform/macos/objc_memory.h"

namespace trellin::platform::macos {

NSString* ns_text(std::string_view text) {
    std::string clean = utf8_lossy(text);
    // U+FFFD for NUL: AppKit's C-string paths would end the text there.
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    for (std::size_t at = clean.find('\0'); at != std::string::npos; at = clean.find('\0', at)) {
        clean.replace(at, 1, replacement);
    }
    NSString* result = [[NSString alloc] initWithBytes:clean.data() length:clean.size() encoding:NSUTF8StringEncoding];
    return TR_AUTORELEASE(result);
}

std::string std_text(NSString* text) {
    if (text == nil) return {};
    const char* bytes = [text UTF8String];
    return bytes ? std::string(bytes) : std::string();
}

}  // namespace trellin::platform::macos
