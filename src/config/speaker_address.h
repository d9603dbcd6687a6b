#pragma once
// An address the user names a speaker by: a host name or an IPv4 address,
// nothing more. It ends up in the URL of every request to that speaker, so a
// scheme, a port, a path or anything a URL would read specially is refused.
#include "common/result.h"

#include <string>
#include <string_view>

namespace trellin::config {

struct SpeakerAddress {
    std::string text;  // "192.168.1.30" or "kitchen.local" (host names in lower case)
    bool operator==(const SpeakerAddress&) const = default;
};

// A dotted-quad IPv4 address (four decimal parts 0-255, no leading zeros) or
// a host name (labels of letters, digits and inner hyphens, at most 63 bytes
// each and 253 in all, one final dot allowed and dropped, the last label not
// all digits). Anything else is an error that says why.
Result<SpeakerAddress> parse_speaker_address(std::string_view text);

}  // namespace trellin::config
