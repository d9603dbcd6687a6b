#pragma once
#include <string>
#include <string_view>

namespace trellin::sonos {

// Decodes exactly one level of XML escaping in one left-to-right pass: the five
// predefined entities and numeric character references, each once. Anything
// else (an unknown or malformed reference) is kept as written.
std::string html_unescape(std::string_view text);

}  // namespace trellin::sonos
