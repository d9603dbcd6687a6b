/*
 * Decodes escaped text by copying the stretches between ampersands and replacing each reference it
 * recognises. html_unescape finds a candidate name and decode_reference resolves it, with numeric
 * references going through numeric_reference and append_utf8. A failed lookup leaves the output
 * untouched, which lets html_unescape copy the ampersand and carry on.
 */
#include "sonos/xml_text.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace trellin::sonos {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// U+20AC takes the three-byte branch and gives E2 82 AC. The range is not checked here:
// numeric_reference has already rejected surrogates and values above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character XML allows in a document; a reference to anything else would
// only make the decoded text unparsable, so it is kept as written.
bool is_xml_char(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// `body` is what stands between "&#" and ";".
std::optional<char32_t> numeric_reference(std::string_view body) {
    int base = 10;
    // Only a lower-case x marks hexadecimal; "X41" fails the digit check.
    if (!body.empty() && body.front() == 'x') {
        base = 16;
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    // With a non-empty body of digits only, an error from from_chars below can only mean that the
    // value exceeds 32 bits.
    for (char c : body) {
        bool digit = (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return std::nullopt;
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, base);
    if (error != std::errc{} || end != body.data() + body.size()) return std::nullopt;  // overflow
    if (!is_xml_char(value)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The decoded text of the reference whose name (between "&" and ";") is `name`.
bool decode_reference(std::string_view name, std::string& out) {
    if (name == "amp")
        out += '&';
    else if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.starts_with('#')) {
        auto cp = numeric_reference(name.substr(1));
        if (!cp) return false;
        append_utf8(out, *cp);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string html_unescape(std::string_view text) {
    // Longest reference worth looking at: "&#x10FFFF;" with a few leading zeros.
    constexpr std::size_t kMaxName = 32;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        // One more than kMaxName leaves room for the semicolon. The limit also keeps a text full
        // of bare ampersands from being searched to its end each time.
        std::string_view rest = text.substr(amp + 1, kMaxName + 1);
        std::size_t semi = rest.find(';');
        if (semi != std::string_view::npos && decode_reference(rest.substr(0, semi), out)) {
            // Skips the whole reference and never rereads the output: "&amp;lt;" becomes "&lt;",
            // not "<".
            pos = amp + 1 + semi + 1;
        } else {
            out += '&';
            // Resumes right after the ampersand, so a reference inside the rejected stretch is
            // still found: "&x&lt;" becomes "&x<".
            pos = amp + 1;
        }
    }
    return out;
}

}  // namespace trellin::sonos
