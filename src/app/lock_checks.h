#pragma once
// Lock discipline of the shared state. Every field has its own mutex; a thread
// takes one at a time, except along the two permitted chains
//   volume -> volume_display_until -> scroll_generation
//   targets -> favorites
// and the settings update lock, which may be held while `config` is taken.
// No lock is ever held across a request or a sleep.
//
// With TRELLIN_LOCK_CHECKS (Debug builds) every thread records the locks it
// holds, and a forbidden nesting or a wait with a lock held aborts at once.
// Otherwise all of this compiles to nothing.
#include <cstdint>
#include <string_view>

namespace trellin::app {

enum class LockRank : std::uint8_t {
    settings_update,
    config,
    active_target_id,
    targets,
    favorites,
    transport_state,
    transition,
    volume,
    burst_until,
    volume_display_until,
    scroll_generation,
    volume_sends,
    muted,
    refusing_players,
    playing_track,
    elapsed,
    event_subscriptions,
    discovery,
    households,
    remembered,
    announcements,
};

std::string_view lock_name(LockRank rank);

// May `next` be taken while `held` is held?
bool nesting_permitted(LockRank held, LockRank next);

namespace locks {

#ifdef TRELLIN_LOCK_CHECKS
void acquiring(LockRank rank);
void released(LockRank rank);
// Aborts when the calling thread holds any lock; `where` names the wait.
void expect_none_held(std::string_view where);
unsigned held_count();
#else
inline void acquiring(LockRank) {}
inline void released(LockRank) {}
inline void expect_none_held(std::string_view) {}
inline unsigned held_count() { return 0; }
#endif

}  // namespace locks
}  // namespace trellin::app
