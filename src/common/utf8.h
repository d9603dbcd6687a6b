#pragma once
// UTF-8 checks for text that comes from outside (replies, datagrams, files).
#include <string>
#include <string_view>

namespace trellin {

// The bytes as UTF-8 text: each invalid sequence becomes U+FFFD, one per
// maximal invalid subpart (as Unicode recommends). Valid text comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace trellin
