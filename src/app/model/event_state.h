#pragma once
// The active target's event subscriptions, as the shared state keeps them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trellin::sonos {
class EventListener;
class LeftoverSubscriptions;
}  // namespace trellin::sonos

namespace trellin::app {

enum class EventService { av_transport, rendering_control, group_rendering_control, zone_group_topology };

struct EventSubscription {
    EventService service = EventService::av_transport;
    std::string ip;    // the player subscribed at; events must come from it
    std::string path;  // its event URL
    std::string sid;
    std::chrono::seconds timeout{0};                   // as granted
    std::chrono::steady_clock::time_point renew_at{};  // on the program's clock
    bool first_event_seen = false;
};

struct EventState {
    // Bumped at every change of the followed target: tasks of an older round
    // (renewals, the fallback check) see it and end.
    std::uint64_t generation = 0;
    std::string target_id;                // followed target; empty: none
    std::uint64_t target_generation = 0;  // its stamp (live_state.h): what the events store carries
    std::string coordinator_ip;           // as it was when subscribed
    std::vector<std::string> member_ips;  // likewise: each member's own volume is followed
    std::string room;                     // its name, for the log
    std::vector<EventSubscription> subscriptions;
    std::size_t planned = 0;  // how many the round subscribes to
    // Players with a SUBSCRIBE in flight: a NOTIFY may beat the reply that
    // names its SID.
    std::vector<std::string> subscribing_at;
    std::shared_ptr<sonos::EventListener> listener;
    // Subscriptions whose UNSUBSCRIBE failed, until they time out; made with
    // the listener, and outliving it.
    std::shared_ptr<sonos::LeftoverSubscriptions> leftovers;
    // The round's initial events are due by then; past it without them, the
    // fallback is logged once.
    std::chrono::steady_clock::time_point first_events_due{};
    bool fallback_checked = false;
    bool stopped = false;  // Quit: subscribe no more
};

}  // namespace trellin::app
