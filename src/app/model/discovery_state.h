#pragma once
// The shared state of finding the household: the search schedule, the
// households that answered, the remembered players. Kept apart from the code
// that uses it so that the shared state record can hold it.
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trellin::app {

class App;

enum class SearchTrigger { start, refresh, network_changed, target_lost, announcement, backoff, household_changed };

// One search and everything it updates; true when it found a target.
using SearchBody = std::function<boost::asio::awaitable<bool>(std::shared_ptr<App>, SearchTrigger)>;

// How the poll loop tells the search schedule, which is built on top of it,
// whether the active target answered (set at start-up; empty: not told).
using TargetPollReport = void (*)(std::shared_ptr<App>, const Result<>&);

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
    SearchBody body;  // empty: discover_household
    TargetPollReport on_target_poll = nullptr;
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

}  // namespace trellin::app
