/*
 * Decides when searches run and keeps them to one at a time. Triggers end up in search_now, which
 * either joins the running search or starts run_searches. That loop goes on until no repeat is
 * owed and, if the last search was empty, spawns a delayed back-off search. The flags and counters
 * live in AppState's discovery and have no lock: they rely on the core's strand, and on being
 * tested and set with no co_await in between.
 */
#include "app/household/discovery_schedule.h"

#include "app/household/announcements.h"
#include "app/household/event_subscriptions.h"
#include "app/household/own_networks_look.h"
#include "app/household/startup_discovery.h"
#include "log/log.h"

#include <algorithm>

namespace trellin::app {
namespace {

// Back-off itself must stay out of this list. If it reset the counter, each empty search would
// count as the first, and the delay would stay at 5 s instead of growing.
bool resets_backoff(SearchTrigger trigger) {
    switch (trigger) {
    case SearchTrigger::refresh:
    case SearchTrigger::network_changed:
    case SearchTrigger::announcement:
    case SearchTrigger::household_changed: return true;
    default: return false;
    }
}

// A running search was set up before these happened; it cannot stand for them.
bool must_search_again(SearchTrigger trigger) {
    return trigger == SearchTrigger::network_changed || trigger == SearchTrigger::household_changed;
}

boost::asio::awaitable<void> backoff_task(AppHandle app, Clock::duration delay, std::uint64_t generation) {
    co_await app->sleep(delay);
    const DiscoverySchedule& s = app->state().discovery;
    // The generation is the one from when the delay was armed. A search that ended since, or a
    // trigger that reset the back-off, has raised it, and this timer then ends without a search.
    if (s.backoff_generation == generation && !s.searching) co_await search_now(app, SearchTrigger::backoff);
}

boost::asio::awaitable<void> network_settle_task(AppHandle app) {
    co_await app->sleep(kNetworkSettle);
    // Cleared before the search starts, so that a change during the search opens a new settle time
    // and gets a search of its own.
    app->state().discovery.network_change_pending = false;
    rejoin_announcements(*app);
    co_await search_now(app, SearchTrigger::network_changed);
}

// Runs searches until none is owed, then arms the back-off if nothing was found.
boost::asio::awaitable<void> run_searches(AppHandle app, SearchTrigger trigger) {
    auto log = log::get(kLogTarget);
    for (;;) {
        // An App may carry its own search function; an empty one means discover_household.
        const SearchFunction& body = app->search();
        log->debug("Searching for speakers ({})", trigger_name(trigger));
        bool found = false;
        // An exception counts as nothing found. If it escaped, `searching` would stay set and
        // later triggers would join a search that no longer runs.
        try {
            found = body ? co_await body(app, trigger) : co_await discover_household(app, trigger);
        } catch (const std::exception& e) {
            log->error("Search failed: {}", e.what());
        }

        DiscoverySchedule& s = app->state().discovery;
        // Outdates a back-off armed before this search; one armed below carries the new number.
        ++s.backoff_generation;
        // When a repeat is owed this round's result is not counted: empty_searches stays as it is
        // and no back-off is armed. The repeat runs as network_changed, whichever trigger asked
        // for it.
        if (s.search_again) {
            s.search_again = false;
            trigger = SearchTrigger::network_changed;
            continue;
        }
        s.searching = false;
        if (found) {
            s.empty_searches = 0;
        } else {
            const Clock::duration backoff = backoff_delay(++s.empty_searches);
            log->info("No speakers found; searching again in {} s",
                      std::chrono::duration_cast<std::chrono::seconds>(backoff).count());
            app->spawn(backoff_task(app, backoff, s.backoff_generation));
        }
        co_return;
    }
}

}  // namespace

std::string_view trigger_name(SearchTrigger trigger) {
    switch (trigger) {
    case SearchTrigger::start: return "start";
    case SearchTrigger::refresh: return "refresh";
    case SearchTrigger::network_changed: return "network changed";
    case SearchTrigger::target_lost: return "target not answering";
    case SearchTrigger::announcement: return "announcement";
    case SearchTrigger::backoff: return "back-off";
    case SearchTrigger::household_changed: return "household changed";
    }
    return "?";
}

Clock::duration backoff_delay(unsigned empty_searches) {
    if (empty_searches == 0) return Clock::duration::zero();
    // After three empty searches there are 2 doublings, so 5 s becomes 20 s; after five, 80 s is
    // cut to 60 s. The limit of 8 keeps the shift in range however long nothing is found.
    const unsigned doublings = std::min(empty_searches - 1, 8u);
    return std::min<Clock::duration>(kFirstBackoff * (1u << doublings), kMaxBackoff);
}

void request_search(AppHandle app, SearchTrigger trigger) { app->spawn(search_now(app, trigger)); }

boost::asio::awaitable<void> search_now(AppHandle app, SearchTrigger trigger) {
    DiscoverySchedule& s = app->state().discovery;
    // Noted before the test for a running search, so the direct look stays owed even when this
    // trigger only joins.
    if (owes_direct_look(trigger)) s.direct_look.owed = true;
    if (resets_backoff(trigger)) {
        s.empty_searches = 0;
        ++s.backoff_generation;  // a pending back-off search is dropped
    }
    if (s.searching) {
        if (must_search_again(trigger)) s.search_again = true;
        log::get(kLogTarget)->debug("Search in progress; {} joins it", trigger_name(trigger));
        co_return;
    }
    // Set before the first co_await, so that a trigger arriving while the search is suspended sees
    // it.
    s.searching = true;
    ++s.searches_started;
    co_await run_searches(app, trigger);
}

void network_changed(AppHandle app) {
    DiscoverySchedule& s = app->state().discovery;
    // Further changes fall into the settle time already running. They do not extend it: the search
    // comes kNetworkSettle after the first.
    if (s.network_change_pending) return;
    s.network_change_pending = true;
    log::get(kLogTarget)->info("Network changed; searching for speakers");
    // Done at once, without waiting for the network to settle.
    resubscribe_events(app);
    app->spawn(network_settle_task(app));
}

void note_target_poll(AppHandle app, const Result<>& outcome) {
    const bool unreachable = !outcome && outcome.error().is_unreachable();
    DiscoverySchedule& s = app->state().discovery;
    // An error of another kind shows that the player was reached, so it ends the row of failures
    // as a success does.
    if (!unreachable) {
        s.unreachable_polls = 0;
        return;
    }
    const unsigned n = ++s.unreachable_polls;
    // With 3 and 12, searches come at failures 3, 15, 27 and so on: at 15, (15 - 3) % 12 is 0.
    if (n == kUnreachablePollsBeforeSearch ||
        (n > kUnreachablePollsBeforeSearch &&
         (n - kUnreachablePollsBeforeSearch) % kUnreachablePollsBetweenSearches == 0)) {
        log::get(kLogTarget)->info("The active target does not answer; searching for it");
        request_search(app, SearchTrigger::target_lost);
    }
}

}  // namespace trellin::app
