#pragma once
// When the household is searched for: at start, on Refresh, after a network
// change, when the active target stops answering, when a player announces
// itself, and again and again with a growing back-off while nothing is found.
// Searches never overlap: a search in progress absorbs further triggers.
#include "app/core/app.h"
#include "app/model/discovery_state.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace trellin::app {

std::string_view trigger_name(SearchTrigger trigger);

inline constexpr std::chrono::seconds kFirstBackoff{5};
inline constexpr std::chrono::seconds kMaxBackoff{60};
// A network change is searched after this quiet time (changes come in bursts).
inline constexpr std::chrono::milliseconds kNetworkSettle{1000};
// Polls of the active target failing in a row (unreachable) before a search.
inline constexpr unsigned kUnreachablePollsBeforeSearch = 3;
// While the target stays unreachable, a search every this many further failures.
inline constexpr unsigned kUnreachablePollsBetweenSearches = 12;

// After n searches in a row found nothing: 5 s, 10 s, 20 s, 40 s, then 60 s.
Clock::duration backoff_delay(unsigned empty_searches);

// Any thread: a search now, unless one runs (then absorbed). Refresh, a
// network change, an announcement and a household switch reset the back-off.
void request_search(AppHandle app, SearchTrigger trigger);

// The same, awaited: returns when the search (or the one it joined) has
// been started and, if this call started it, ended.
boost::asio::awaitable<void> search_now(AppHandle app, SearchTrigger trigger);

// The shell's report that an interface or address came or went, on the
// core's strand.
void network_changed(AppHandle app);

// The poll loop's report on the active target's transport read: success, a
// failure to reach it (three in a row start a search), or another failure.
void note_target_poll(AppHandle app, const Result<>& outcome);

}  // namespace trellin::app
