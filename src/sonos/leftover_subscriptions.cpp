/*
 * Holds subscriptions that were given up in one vector guarded by one mutex. The calls that read
 * or change it purge expired entries first, so no timer is needed. An entry leaves through claim()
 * and, if its UNSUBSCRIBE fails again, comes back through keep() with its old expiry.
 */
#include "sonos/leftover_subscriptions.h"

#include <algorithm>

namespace trellin::sonos {

void LeftoverSubscriptions::keep(std::string sid, std::string ip, std::string event_path, Clock::duration lasts) {
    keep(LeftoverSubscription{std::move(sid), std::move(ip), std::move(event_path), clock_.now() + lasts});
}

void LeftoverSubscriptions::keep(LeftoverSubscription subscription) {
    std::lock_guard lock(mutex_);
    drop_expired_locked();
    if (subscription.sid.empty() || subscription.expires <= clock_.now()) return;
    // Removing the same SID before the size check means replacing an entry in a full list evicts
    // no other.
    std::erase_if(kept_, [&](const LeftoverSubscription& s) { return s.sid == subscription.sid; });
    if (kept_.size() >= kLimit) {
        kept_.erase(std::ranges::min_element(kept_, {}, &LeftoverSubscription::expires));
    }
    kept_.push_back(std::move(subscription));
}

bool LeftoverSubscriptions::holds_peer(std::string_view ip) const {
    std::lock_guard lock(mutex_);
    drop_expired_locked();
    return std::ranges::any_of(kept_, [&](const LeftoverSubscription& s) { return s.ip == ip; });
}

std::optional<LeftoverSubscription> LeftoverSubscriptions::claim(std::string_view sid, std::string_view sender) {
    std::lock_guard lock(mutex_);
    drop_expired_locked();
    auto it = std::ranges::find_if(kept_, [&](const LeftoverSubscription& s) { return s.sid == sid; });
    // A mismatched sender leaves the entry in place for the right player to claim.
    if (it == kept_.end() || it->ip != sender) return std::nullopt;
    LeftoverSubscription claimed = std::move(*it);
    kept_.erase(it);
    return claimed;
}

std::size_t LeftoverSubscriptions::size() const {
    std::lock_guard lock(mutex_);
    drop_expired_locked();
    return kept_.size();
}

// The caller must hold mutex_. It is const because holds_peer() and size() call it.
void LeftoverSubscriptions::drop_expired_locked() const {
    const auto now = clock_.now();
    std::erase_if(kept_, [&](const LeftoverSubscription& s) { return s.expires <= now; });
}

}  // namespace trellin::sonos
