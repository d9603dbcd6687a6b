#pragma once
// What one SSDP datagram says about a player (a search answer or a NOTIFY
// announcement), and the bounded set of answers one search collects.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

struct SsdpAnswer {
    enum class Kind { search_reply, alive, byebye, other };
    Kind kind = Kind::other;
    std::string location;   // LOCATION (as extract_location reads it)
    std::string uuid;       // from USN "uuid:<id>::...", without "uuid:"
    std::string household;  // X-RINCON-HOUSEHOLD, "" when absent
    std::string bootseq;    // X-RINCON-BOOTSEQ, "" when absent
    bool operator==(const SsdpAnswer&) const = default;
};

// Pure. Nothing for a datagram that is neither a search reply nor a NOTIFY.
std::optional<SsdpAnswer> parse_ssdp_answer(std::string_view datagram);

// At most this many distinct locations are kept from one search, however many
// answers arrive (a flood must not grow memory or the description fetches).
inline constexpr std::size_t kMaxSearchLocations = 256;

// The answers of one search: one per distinct location, in arrival order.
class SsdpAnswerSet {
public:
    // Counts the datagram; keeps it when it has a location not seen yet and
    // the set is not full. True when it was kept.
    bool add(std::string_view datagram);

    const std::vector<SsdpAnswer>& answers() const { return answers_; }
    std::uint64_t datagrams() const { return datagrams_; }
    // Answers dropped because the set was full (distinct locations only).
    std::uint64_t dropped() const { return dropped_; }

private:
    std::vector<SsdpAnswer> answers_;
    std::set<std::string, std::less<>> locations_;
    std::uint64_t datagrams_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace trellin::sonos
