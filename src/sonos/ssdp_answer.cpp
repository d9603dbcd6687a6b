/*
 * Reads SSDP datagrams as header lines and gathers the answers to one search. parse_ssdp_answer
 * takes the kind from the first line, then walks the headers; SsdpAnswerSet::add feeds it text
 * with invalid UTF-8 replaced and keeps one answer per location up to a fixed limit. The set and
 * the vector in SsdpAnswerSet grow together, the one for lookups, the other for arrival order.
 */
#include "sonos/ssdp_answer.h"

#include "common/utf8.h"
#include "sonos/discovery.h"

namespace trellin::sonos {
namespace {

// Folds ASCII letters only, whatever the locale; header names are compared this way, while NTS
// values must match exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "uuid:RINCON_X::urn:..." -> "RINCON_X".
std::string uuid_of_usn(std::string_view usn) {
    if (usn.size() < 5 || !iequals(usn.substr(0, 5), "uuid:")) return {};
    usn.remove_prefix(5);
    // Without a "::" the find gives npos and the whole rest is taken as the id.
    return std::string(usn.substr(0, usn.find("::")));
}

}  // namespace

std::optional<SsdpAnswer> parse_ssdp_answer(std::string_view datagram) {
    SsdpAnswer answer;
    std::string_view rest = datagram;
    auto next_line = [&rest]() {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    };
    std::string_view status = next_line();
    const bool notify = status.starts_with("NOTIFY ");
    if (!notify && !status.starts_with("HTTP/1.1 200")) return std::nullopt;
    // A NOTIFY stays other until an NTS header names alive or byebye; a search reply keeps its
    // kind, since NTS is read only for a NOTIFY.
    answer.kind = notify ? SsdpAnswer::Kind::other : SsdpAnswer::Kind::search_reply;

    while (!rest.empty()) {
        std::string_view line = next_line();
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, "USN"))
            answer.uuid = uuid_of_usn(value);
        else if (iequals(name, "X-RINCON-HOUSEHOLD"))
            answer.household = value;
        else if (iequals(name, "X-RINCON-BOOTSEQ"))
            answer.bootseq = value;
        else if (notify && iequals(name, "NTS")) {
            if (value == "ssdp:alive")
                answer.kind = SsdpAnswer::Kind::alive;
            else if (value == "ssdp:byebye")
                answer.kind = SsdpAnswer::Kind::byebye;
        }
    }
    // The location is read exactly as a search has always read it.
    if (auto location = extract_location(datagram)) answer.location = std::move(*location);
    return answer;
}

bool SsdpAnswerSet::add(std::string_view datagram) {
    ++datagrams_;
    const std::string text = utf8_lossy(datagram);
    auto location = extract_location(text);
    // Known locations leave before the limit is checked, so repeats arriving at a full set do not
    // count as dropped.
    if (!location || locations_.contains(*location)) return false;
    if (answers_.size() >= kMaxSearchLocations) {
        ++dropped_;
        return false;
    }
    // A datagram with a location but an unrecognised first line is still kept, with kind other and
    // the remaining fields empty.
    SsdpAnswer answer = parse_ssdp_answer(text).value_or(SsdpAnswer{});
    // This copy has to come before the move into the set on the next line.
    answer.location = *location;
    locations_.insert(std::move(*location));
    answers_.push_back(std::move(answer));
    return true;
}

}  // namespace trellin::sonos
