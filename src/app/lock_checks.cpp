/*
 * Names the lock ranks, decides which may nest and, with TRELLIN_LOCK_CHECKS, keeps a list of the
 * locks each thread holds. A lock passes through acquiring, which tests it against that list
 * before adding it, and released takes it off again; expect_none_held guards waits. A breach of
 * the rules ends the process. The list is thread-local, so it needs no lock itself.
 */
#include "app/lock_checks.h"

#include <cstdio>
#include <cstdlib>

namespace trellin::app {

std::string_view lock_name(LockRank rank) {
    switch (rank) {
        case LockRank::settings_update: return "settings_update";
        case LockRank::config: return "config";
        case LockRank::active_target_id: return "active_target_id";
        case LockRank::targets: return "targets";
        case LockRank::favorites: return "favorites";
        case LockRank::transport_state: return "transport_state";
        case LockRank::transition: return "transition";
        case LockRank::volume: return "volume";
        case LockRank::burst_until: return "burst_until";
        case LockRank::volume_display_until: return "volume_display_until";
        case LockRank::scroll_generation: return "scroll_generation";
        case LockRank::volume_sends: return "volume_sends";
        case LockRank::muted: return "muted";
        case LockRank::refusing_players: return "refusing_players";
        case LockRank::playing_track: return "playing_track";
        case LockRank::elapsed: return "elapsed";
        case LockRank::event_subscriptions: return "event_subscriptions";
        case LockRank::discovery: return "discovery";
        case LockRank::households: return "households";
        case LockRank::remembered: return "remembered";
        case LockRank::announcements: return "announcements";
    }
    // The switch has no default, so compilers can warn when a new rank lacks a name.
    return "?";
}

// acquiring asks this for every lock held, not just the innermost, so a chain must be permitted
// pair by pair: volume lists scroll_generation as well as volume_display_until. No rank permits
// itself, so taking the same rank twice is refused.
bool nesting_permitted(LockRank held, LockRank next) {
    using R = LockRank;
    switch (held) {
        case R::settings_update: return next == R::config;
        case R::volume: return next == R::volume_display_until || next == R::scroll_generation;
        case R::volume_display_until: return next == R::scroll_generation;
        case R::targets: return next == R::favorites;
        default: return false;
    }
}

#ifdef TRELLIN_LOCK_CHECKS
namespace locks {
namespace {

// The deepest permitted chain is three locks long; a few spare slots keep a
// broken nesting reportable instead of overflowing.
constexpr unsigned kMaxHeld = 8;

struct Held {
    LockRank ranks[kMaxHeld];
    unsigned count = 0;
};

thread_local Held held;

[[noreturn]] void violation(const char* what, std::string_view a, std::string_view b) {
    // A string_view need not end in a null, so each is printed with an explicit length.
    std::fprintf(stderr, "lock discipline violated: %s (%.*s, %.*s)\n", what,
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void acquiring(LockRank rank) {
    for (unsigned i = 0; i < held.count; ++i) {
        if (!nesting_permitted(held.ranks[i], rank)) {
            violation("lock taken while holding one it may not nest in", lock_name(held.ranks[i]),
                      lock_name(rank));
        }
    }
    // This must come before the store: with eight ranks held, the next index would lie past the
    // array.
    if (held.count == kMaxHeld) violation("too many locks held", lock_name(rank), "");
    held.ranks[held.count++] = rank;
}

void released(LockRank rank) {
    // Locks are released innermost first, but tolerate any order.
    for (unsigned i = held.count; i-- > 0;) {
        if (held.ranks[i] == rank) {
            // Close the gap and keep the order, so the last entry stays the most recently taken of
            // those left.
            for (unsigned j = i + 1; j < held.count; ++j) held.ranks[j - 1] = held.ranks[j];
            --held.count;
            return;
        }
    }
    violation("lock released that this thread does not hold", lock_name(rank), "");
}

void expect_none_held(std::string_view where) {
    if (held.count != 0) violation("waiting with a lock held", where, lock_name(held.ranks[held.count - 1]));
}

unsigned held_count() { return held.count; }

}  // namespace locks
#endif

}  // namespace trellin::app
