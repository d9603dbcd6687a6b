#pragma once
// The state of finding the household: the search schedule, the households
// that answered, the remembered players (written by app/household).
#include "sonos/topology.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

enum class SearchTrigger { start, refresh, network_changed, target_lost, announcement, backoff, household_changed };

// The look at port 1400 across this computer's own networks, for when the
// search is answered by nobody (a firewall here, players on another subnet).
struct DirectLookState {
    // Owed at start, after a network change and on Refresh; spent by a look,
    // so that the back-off's rounds do not sweep the networks again.
    bool owed = true;
    std::uint64_t looks = 0;     // looks started
    bool found_players = false;  // the last look found players that the search did not
    bool warned = false;         // the firewall warning has been logged (once a run)
};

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
    bool last_search_unanswered = false;  // nobody answered the last search's multicast
    DirectLookState direct_look;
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
    // Its description lists HTControl; unknown in a cache written before
    // that was kept (the player is described again when it matters).
    std::optional<bool> has_ht_control;
    bool operator==(const RememberedSpeaker&) const = default;
};

// The household as it was last read: its groups, and the players that are no
// room of their own (a stereo pair's hidden half, a home theatre's
// satellites and sub, a bridge), so that a start can show the rooms as they
// were before any player answers.
struct RememberedTopology {
    sonos::Topology groups;           // as the topology gave them: visible members only
    std::vector<std::string> hidden;  // uuids of remembered players in no group
    bool operator==(const RememberedTopology&) const = default;
};

}  // namespace trellin::app
