#pragma once
// Live updates by UPnP events: the active target's subscriptions (AVTransport,
// RenderingControl or GroupRenderingControl, and ZoneGroupTopology at one
// player), kept renewed, dropped at a change of target and at Quit, and the
// listener that takes their NOTIFYs. The poll loop stays as the safety net.
#include "app/core/app.h"
#include "app/core/live_updates.h"
#include "app/model/target.h"
#include "sonos/event_listener.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace trellin::app {

// Asked of the players; they may grant less.
inline constexpr std::chrono::seconds kSubscriptionTimeout{3600};
// No initial event this long after subscribing: inbound connections are
// probably blocked, and the poll loop carries on alone.
inline constexpr std::chrono::seconds kEventFallbackDelay{3};
// A subscription that could not be renewed nor made afresh is tried again
// this much later.
inline constexpr std::chrono::seconds kResubscribeRetry{30};
// Network limits (real time): each GENA request, and how long a NOTIFY that
// beat its SUBSCRIBE reply waits for the SID to be known: as long as that
// SUBSCRIBE may take, since it either ends with the SID or fails by then.
inline constexpr std::chrono::milliseconds kGenaRequestLimit{3000};
inline constexpr std::chrono::milliseconds kEarlyNotifyWait{kGenaRequestLimit};

// Pure: when to renew a subscription granted for `timeout`.
Clock::duration renewal_delay(std::chrono::seconds timeout);

// Follows the active target: when it (or its coordinator) differs from the
// one subscribed to, or always with Round::afresh, drops the old
// subscriptions and subscribes afresh.
enum class Round { if_target_changed, afresh };
boost::asio::awaitable<void> follow_target_events(AppHandle app, Round round = Round::if_target_changed);
// The same, started as its own task. Any thread.
void spawn_follow_target_events(AppHandle app);
// After a network change: the players may no longer reach the address they
// send events to, so the subscriptions are made again. Any thread.
void resubscribe_events(AppHandle app);

// The poll loop's share, once per iteration (no timer of its own): renews
// the subscriptions that are due (a renewal refused, by 412 or otherwise,
// subscribes afresh; a failed subscription is retried 30 s later), and logs
// the fallback once when the round's initial events are overdue.
boost::asio::awaitable<void> maintain_events(AppHandle app);

// Quit: close the listener (in the first step, before any wait) and
// unsubscribe everything; subscribe no more.
boost::asio::awaitable<void> stop_events(AppHandle app);

// The listener's handler: 200 for an event taken, 412 for one that is not
// ours (unknown SID, or not from the player subscribed at), 400 for a body
// that cannot be read.
boost::asio::awaitable<unsigned> handle_event(AppHandle app, sonos::EventNotification notification);

}  // namespace trellin::app
