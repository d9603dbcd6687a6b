/*
 * Builds XML text by appending to a caller's string, with one switch doing all the escaping, and
 * adds a loopback test and a caseless compare.
 */
#include "sim/xml_text.h"

#include <boost/asio/ip/address_v4.hpp>

namespace trellin::sim {

// Escaping is not idempotent: "&lt;" passed in comes out as "&amp;lt;".
void append_xml_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
}

std::string xml_escape(std::string_view text) {
    std::string out;
    // The extra eighth is only a guess: 80 bytes reserve 90, and longer output reallocates.
    out.reserve(text.size() + text.size() / 8);
    append_xml_escaped(out, text);
    return out;
}

void append_element(std::string& out, std::string_view name, std::string_view text) {
    // The name goes out unescaped, so it must already be a valid element name.
    out += '<';
    out += name;
    out += '>';
    append_xml_escaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

bool is_loopback_ipv4(std::string_view address) {
    boost::system::error_code ec;
    // Passing ec makes unparsable text, such as a host name, return false instead of throwing.
    auto a = boost::asio::ip::make_address_v4(std::string(address), ec);
    return !ec && a.is_loopback();
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace trellin::sim
