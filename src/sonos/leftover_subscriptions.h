#pragma once
// Event subscriptions the program gave up but a player may still hold: their
// UNSUBSCRIBE failed (the player was offline, say), so the player goes on
// sending NOTIFYs until the subscription times out at its end. Each is kept
// until then, so that its first NOTIFY from that player can be answered with
// one UNSUBSCRIBE instead of a 412 every time. Safe to use from any thread.
#include "common/clock.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

struct LeftoverSubscription {
    std::string sid;
    std::string ip;          // the player it was made at
    std::string event_path;  // "/MediaRenderer/AVTransport/Event"
    Clock::time_point expires{};
};

class LeftoverSubscriptions {
public:
    // At most this many are kept; beyond it the one that expires first goes.
    static constexpr std::size_t kLimit = 64;

    explicit LeftoverSubscriptions(const Clock& clock) : clock_(clock) {}

    // Keeps the subscription `sid` at `ip` for `lasts` from now (the timeout
    // the player granted). The same SID kept again is replaced.
    void keep(std::string sid, std::string ip, std::string event_path, Clock::duration lasts);
    // Keeps one taken by claim() again, until its own expiry (its UNSUBSCRIBE
    // failed once more).
    void keep(LeftoverSubscription subscription);
    // True when one that has not expired was made at `ip`: that player's
    // connections are to be heard.
    bool holds_peer(std::string_view ip) const;
    // The one with `sid` made at `sender`, taken out (the caller sends it its
    // UNSUBSCRIBE); nothing for an unknown or expired SID or another sender.
    std::optional<LeftoverSubscription> claim(std::string_view sid, std::string_view sender);
    // Those not expired.
    std::size_t size() const;

private:
    void drop_expired_locked() const;

    const Clock& clock_;
    mutable std::mutex mutex_;
    mutable std::vector<LeftoverSubscription> kept_;
};

}  // namespace trellin::sonos
