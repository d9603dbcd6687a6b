#pragma once
// The state of finding the household: the search schedule, the households
// that answered, the remembered players (written by app/household).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

enum class SearchTrigger { start, refresh, network_changed, target_lost, announcement, backoff, household_changed };

struct DiscoverySchedule {
    bool searching = false;
    // A trigger that a running search cannot stand for (its interfaces or
    // household choice are stale): search once more when it ends.
    bool search_again = false;
    unsigned empty_searches = 0;           // searches in a row that found nothing
    std::uint64_t backoff_generation = 0;  // a pending back-off runs only if unchanged
    bool network_change_pending = false;
    unsigned unreachable_polls = 0;
    std::uint64_t searches_started = 0;
};

struct HouseholdEntry {
    std::string id;     // X-RINCON-HOUSEHOLD ("" for players that did not say)
    std::string label;  // its rooms: "Kitchen, Office +3"
    bool operator==(const HouseholdEntry&) const = default;
};

struct Households {
    std::vector<HouseholdEntry> answering;  // by id; the last search's
    std::optional<std::string> chosen;      // remembered choice, from the menu
    std::string current;                    // the household the targets come from
};

struct RememberedSpeaker {
    std::string uuid;  // without "uuid:"
    std::string room;
    std::string ip;
    std::string household;
    bool operator==(const RememberedSpeaker&) const = default;
};

}  // namespace trellin::app
