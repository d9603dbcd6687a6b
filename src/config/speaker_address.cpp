/*
 * Decides whether a text is a plain IPv4 address or a host name, and normalises it. A dotted quad
 * is accepted first and returned unchanged; everything else must pass as dot-separated labels, and
 * that loop leaves the final label behind for the check against malformed IPv4 addresses. Errors
 * carry a reason, and no name is looked up.
 */
#include "config/speaker_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace trellin::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Four decimal parts 0-255; "010.1.1.1" (read as octal by some resolvers) is not one.
bool is_dotted_quad(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // At most three digits get past this line, so the value cannot exceed 999 and from_chars
        // cannot overflow.
        if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, is_digit)) return false;
        if (part.size() > 1 && part.front() == '0') return false;
        unsigned value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool is_label(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::ranges::all_of(label, [](char c) { return is_letter(c) || is_digit(c) || c == '-'; });
}

}  // namespace

Result<SpeakerAddress> parse_speaker_address(std::string_view text) {
    if (text.empty()) return fail("an empty address");
    if (is_dotted_quad(text)) return SpeakerAddress{std::string(text)};
    // Tested before the single characters below, because the colon in "://" would otherwise give
    // the less specific message.
    if (text.find("://") != std::string_view::npos) return fail("a URL, not an address: give only the host");
    if (text.find_first_of(":/?#@[]") != std::string_view::npos) {
        return fail("not a host name or IPv4 address (no port, path or user: the port is always 1400)");
    }
    std::string_view name = text;
    // One dot goes, no more: "host.." still ends in an empty label and is refused. "1.2.3.4."
    // fails as a quad, loses its dot here and is then refused for its numeric last label "4".
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return fail("not a host name: it has no or too many characters");
    std::string_view rest = name;
    std::string_view last;
    while (true) {
        const auto dot = rest.find('.');
        last = rest.substr(0, dot);
        if (!is_label(last)) return fail("not a host name or IPv4 address");
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    // "192.168.1" or "1.2.3.256": a mistyped address, which resolvers would read as some other one.
    if (std::ranges::all_of(last, is_digit)) return fail("not a valid IPv4 address");
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return SpeakerAddress{std::move(lower)};
}

}  // namespace trellin::config
