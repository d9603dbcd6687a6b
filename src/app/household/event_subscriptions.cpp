/*
 * Follows the active target through GENA events. follow_target_events begins a round: it cancels
 * the old subscriptions and makes new ones. maintain_events is a single pass that renews what is
 * due, so it has to be called again and again. handle_event answers the listener and applies each
 * NOTIFY, and stop_events ends everything. They share EventState on the core, where `generation`
 * numbers the rounds: code that resumes after a request compares it before storing, and cancels a
 * subscription whose round is over. Without a listener the target is followed by polling.
 */
#include "app/household/event_subscriptions.h"

#include "app/core/live_state.h"
#include "app/core/target_list.h"
#include "app/household/event_updates.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/event_body.h"
#include "sonos/gena.h"
#include "sonos/leftover_subscriptions.h"
#include "sonos/playback.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

namespace trellin::app {
namespace {

constexpr std::string_view kEventsLogTarget = "trellin.events";
constexpr const char* kCallbackPath = "/event";

std::shared_ptr<spdlog::logger> logger() { return log::get(kEventsLogTarget); }

const char* service_name(EventService service) {
    switch (service) {
    case EventService::av_transport: return "AVTransport";
    case EventService::rendering_control: return "RenderingControl";
    case EventService::group_rendering_control: return "GroupRenderingControl";
    case EventService::zone_group_topology: return "ZoneGroupTopology";
    }
    return "?";
}

// Which service at which player, for a target. A group's members each tell
// their own volume, mute and TV sound.
std::vector<EventSubscription> plan_for(const Target& target) {
    // A lone speaker gives three subscriptions. A group of three members gives six: transport,
    // group volume, one for each member, and topology.
    std::vector<EventSubscription> plan;
    plan.push_back({EventService::av_transport, target.coordinator_ip, sonos::kAvTransportEvents});
    if (target.is_speaker) {
        plan.push_back({EventService::rendering_control, target.ip, sonos::kRenderingControlEvents});
    } else {
        plan.push_back(
            {EventService::group_rendering_control, target.coordinator_ip, sonos::kGroupRenderingControlEvents});
        for (const auto& member : target.members)
            plan.push_back({EventService::rendering_control, member.ip, sonos::kRenderingControlEvents});
    }
    plan.push_back({EventService::zone_group_topology, target.ip, sonos::kZoneGroupTopologyEvents});
    return plan;
}

// A coroutine of its own (not a capturing lambda): its frame must not refer
// to a closure that may be gone.
boost::asio::awaitable<unsigned> handle_event_for(std::weak_ptr<App> weak, sonos::EventNotification note) {
    auto app = weak.lock();
    // With the App gone the answer is the same 412 that handle_event gives for an unknown SID.
    if (!app) co_return 412u;
    co_return co_await app->in_core(handle_event(app, std::move(note)));
}

void done_subscribing(EventState& e, const std::string& ip);

boost::asio::awaitable<bool> subscribed_at(AppHandle app, std::string sender) {
    // Players with a SUBSCRIBE under way count too, since their first event may come before the
    // reply is read. Nothing is awaited here; it is a coroutine so that accept_peer can run it
    // through in_core, where the state may be read.
    const EventState& e = app->state().event_subscriptions;
    co_return std::ranges::any_of(e.subscriptions, [&](const EventSubscription& s) { return s.ip == sender; }) ||
        std::ranges::find(e.subscribing_at, sender) != e.subscribing_at.end();
}

// The listener hears only the players subscribed at (or being subscribed at):
// anyone else's connection is closed before it is read.
boost::asio::awaitable<bool> accept_peer(std::weak_ptr<App> weak, std::string sender) {
    auto app = weak.lock();
    if (!app) co_return false;
    co_return co_await app->in_core(subscribed_at(app, std::move(sender)));
}

// One UNSUBSCRIBE for a subscription given up that its player still
// sends; kept again when that fails too.
boost::asio::awaitable<void> unsubscribe_leftover(AppHandle app, sonos::LeftoverSubscription leftover) {
    auto done = co_await sonos::gena_unsubscribe(app->http(), leftover.ip, leftover.event_path, leftover.sid,
                                                 kGenaRequestLimit);
    if (done) {
        logger()->debug("UNSUBSCRIBE of the leftover {} at {}", leftover.sid, leftover.ip);
        co_return;
    }
    logger()->debug("UNSUBSCRIBE of the leftover {} at {}: {}", leftover.sid, leftover.ip, done.error().message);
    if (auto& leftovers = app->state().event_subscriptions.leftovers) leftovers->keep(std::move(leftover));
}

// The listener, started on first use on the run time.
std::optional<unsigned short> listener_port(AppHandle app) {
    EventState& events = app->state().event_subscriptions;
    // A round suspended in a request while stop_events ran may still come here. It must not start
    // a new listener.
    if (events.stopped) return std::nullopt;
    // Made before the listener, whose options share it, so that failed UNSUBSCRIBEs and the
    // listener work on one list.
    if (!events.leftovers) events.leftovers = std::make_shared<sonos::LeftoverSubscriptions>(app->clock());
    if (!events.listener) {
        // The state holds the listener and the listener holds these callbacks, so shared pointers
        // in them would keep the App alive for good.
        std::weak_ptr<App> weak = app;
        sonos::EventListener::Options options;
        options.accept_peer = [weak](std::string sender) { return accept_peer(weak, std::move(sender)); };
        options.leftovers = events.leftovers;
        options.unsubscribe_leftover = [weak](sonos::LeftoverSubscription leftover) {
            if (auto app = weak.lock()) app->spawn(unsubscribe_leftover(app, std::move(leftover)));
        };
        auto started = sonos::EventListener::start(
            app->runtime().executor(),
            [weak](sonos::EventNotification note) { return handle_event_for(weak, std::move(note)); },
            std::move(options));
        // A failed start is not remembered: `listener` stays empty and the next call tries again.
        if (!started) {
            logger()->warn("{}: following the speakers by polling", started.error().message);
            return std::nullopt;
        }
        events.listener = std::move(*started);
        logger()->debug("event listener on port {}", events.listener->port());
    }
    return events.listener->port();
}

boost::asio::awaitable<Result<sonos::GenaSubscription>> subscribe_one(AppHandle app, const EventSubscription& sub,
                                                                      unsigned short port) {
    // Noted before the request goes out, so that accept_peer admits the player in time. The caller
    // has to call done_subscribing afterwards, on failure too, or the address stays admitted.
    app->state().event_subscriptions.subscribing_at.push_back(sub.ip);
    co_return co_await sonos::gena_subscribe(app->http(), sub.ip, sub.path, port, kCallbackPath, kSubscriptionTimeout,
                                             kGenaRequestLimit);
}

// Ends what subscribe_one began, in the step that also stores the SID, so
// that an early NOTIFY finds one or the other.
void done_subscribing(EventState& e, const std::string& ip) {
    // Takes away one entry, not all with this address. Two rounds may be subscribing at the same
    // player, and each removes its own.
    auto it = std::ranges::find(e.subscribing_at, ip);
    if (it != e.subscribing_at.end()) e.subscribing_at.erase(it);
}

boost::asio::awaitable<void> unsubscribe_all(AppHandle app, std::vector<EventSubscription> subs,
                                             std::chrono::milliseconds limit) {
    std::vector<sonos::Task<>> tasks;
    for (auto& sub : subs) {
        // Without a SID the SUBSCRIBE did not succeed, so there is nothing to cancel.
        if (sub.sid.empty()) continue;
        // The lambda takes parameters and captures nothing: parameters are kept in the coroutine's
        // frame, while captures would die with the temporary closure.
        tasks.push_back([](AppHandle app, EventSubscription sub, std::chrono::milliseconds limit) -> sonos::Task<> {
            auto done = co_await sonos::gena_unsubscribe(app->http(), sub.ip, sub.path, sub.sid, limit);
            if (!done) {
                logger()->debug("UNSUBSCRIBE {} at {}: {}", service_name(sub.service), sub.ip, done.error().message);
                // The player may hold it until it times out: its next NOTIFY
                // is answered with another UNSUBSCRIBE.
                if (auto& leftovers = app->state().event_subscriptions.leftovers)
                    leftovers->keep(sub.sid, sub.ip, sub.path, sub.timeout);
            }
            // A failed UNSUBSCRIBE counts as done as well, since the leftovers have taken it over.
            co_return Result<>{};
        }(app, std::move(sub), limit));
    }
    (void)co_await sonos::await_all_in_list_order(std::move(tasks));
}

// Waits on the executor of the calling coroutine and suspends only that coroutine, so the core can
// read the SUBSCRIBE reply meanwhile.
boost::asio::awaitable<void> wait_a_little(std::chrono::milliseconds d) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

// The margin is a quarter of the timeout, at most 60 s. A timeout of 1800 s is renewed after 1740
// s and one of 120 s after 90 s; a timeout of 0 would mean no wait at all and gets 5 s.
Clock::duration renewal_delay(std::chrono::seconds timeout) {
    // Well before the end, and never in a tight loop.
    const auto margin = std::min<std::chrono::seconds>(std::chrono::seconds(60), timeout / 4);
    return std::max<Clock::duration>(std::chrono::seconds(5), timeout - margin);
}

// Works in two parts. The first swaps the old subscriptions out and records the new round without
// suspending, so no other coroutine sees it half done. The second waits on the network: it cancels
// the old subscriptions and makes the new ones one by one. With no active target it stops after
// cancelling.
boost::asio::awaitable<void> follow_target_events(AppHandle app, Round round) {
    AppState& state = app->state();
    const TargetStamp stamp = current_stamp(*app);
    // A copy, because the list of targets may change while the requests below are awaited.
    const std::optional<Target> target = get_active_target(*app);
    std::vector<EventSubscription> old;
    std::uint64_t generation = 0;
    {
        EventState& e = state.event_subscriptions;
        if (e.stopped) co_return;
        // No target is recorded as an empty id, at which maintain_events returns at once.
        const std::string id = target ? target->id : std::string();
        const std::string coordinator = target ? target->coordinator_ip : std::string();
        std::vector<std::string> members;
        if (target)
            for (const auto& m : target->members) members.push_back(m.ip);
        // The addresses are compared along with the id, so a group whose members changed, or a
        // player with a new address, gets a new round.
        if (round == Round::if_target_changed && e.target_id == id && e.coordinator_ip == coordinator &&
            e.member_ips == members) {
            // The same target chosen again: its events store under the new choice.
            e.target_generation = stamp.generation;
            co_return;
        }
        // Taken off the list before the first co_await, so that nothing else renews or cancels
        // them a second time.
        old = std::exchange(e.subscriptions, {});
        e.planned = target ? plan_for(*target).size() : 0;
        e.target_id = id;
        e.target_generation = stamp.generation;
        e.coordinator_ip = coordinator;
        e.member_ips = std::move(members);
        e.room = target ? target->name : std::string();
        // Begins the grace time after which maintain_events checks, once in a round, whether
        // events have come.
        e.first_events_due = app->clock().now() + kEventFallbackDelay;
        e.fallback_checked = false;
        // This number marks the round. A later round or stop_events raises it, and the loop below
        // notices by comparing.
        generation = ++e.generation;
    }
    if (!old.empty()) co_await unsubscribe_all(app, std::move(old), kGenaRequestLimit);
    if (!target) co_return;
    auto port = listener_port(app);
    // The round then stays without subscriptions, which maintain_events counts as silent.
    if (!port) co_return;

    // One after the other, each stored as soon as it is made, so its events can be handled while
    // the next is being requested.
    for (EventSubscription sub : plan_for(*target)) {
        auto made = co_await subscribe_one(app, sub, *port);
        if (!made) {
            logger()->debug("SUBSCRIBE {} at {} failed: {}", service_name(sub.service), sub.ip, made.error().message);
            // A failed subscription is stored too, without a SID. maintain_events finds it due
            // after kResubscribeRetry and subscribes again.
            sub.renew_at = app->clock().now() + kResubscribeRetry;
        } else {
            sub.sid = made->sid;
            sub.timeout = made->timeout;
            sub.renew_at = app->clock().now() + renewal_delay(sub.timeout);
        }
        EventState& e = state.event_subscriptions;
        done_subscribing(e, sub.ip);
        if (e.generation == generation && !e.stopped) {
            e.subscriptions.push_back(sub);
        } else {
            // Another round began, or the events were stopped, during the request. This SID is on
            // no list that would cancel it, so it is cancelled here. After a failed request the
            // SID is empty and unsubscribe_all skips it.
            std::vector<EventSubscription> stale(1, sub);
            co_await unsubscribe_all(app, std::move(stale), kGenaRequestLimit);
            co_return;
        }
    }
}

// One pass over the subscriptions that are due: each is renewed, or made afresh when it has no SID
// or the renewal fails. Results are written back only while the round is the one the pass began
// with.
boost::asio::awaitable<void> maintain_events(AppHandle app) {
    AppState& state = app->state();
    const auto now = app->clock().now();
    // Holds copies, since the state's list may be replaced while the requests are awaited.
    std::vector<EventSubscription> due;
    std::uint64_t generation = 0;
    std::optional<std::string> silent_room;
    {
        EventState& e = state.event_subscriptions;
        if (e.stopped || e.target_id.empty()) co_return;
        generation = e.generation;
        for (const auto& s : e.subscriptions)
            if (s.renew_at <= now) due.push_back(s);
        // Silent means no subscriptions at all, or at least one that has had no event. With four
        // of five heard, the room still counts as silent and the line is logged.
        if (!e.fallback_checked && now >= e.first_events_due) {
            e.fallback_checked = true;
            const bool silent = e.subscriptions.empty() ||
                                std::ranges::any_of(e.subscriptions, [](const auto& s) { return !s.first_event_seen; });
            if (silent) silent_room = e.room;
        }
    }
    if (silent_room) {
        logger()->info("No events from {}: inbound connections may be blocked; following it by polling", *silent_room);
    }
    for (const EventSubscription& sub : due) {
        std::optional<sonos::GenaSubscription> granted;
        bool fresh = sub.sid.empty();
        if (!fresh) {
            auto renewed = co_await sonos::gena_renew(app->http(), sub.ip, sub.path, sub.sid, kSubscriptionTimeout,
                                                      kGenaRequestLimit);
            if (renewed) {
                granted = std::move(*renewed);
            } else {
                logger()->debug("renewal of {} at {} failed ({}); subscribing afresh", service_name(sub.service),
                                sub.ip, renewed.error().message);
                // A player that restarted no longer knows the SID. Subscribing in the same pass
                // avoids waiting for the next one.
                fresh = true;
            }
        }
        if (fresh) {
            auto port = listener_port(app);
            // What is left of the pass keeps its renew_at and so stays due for the next one.
            if (!port) co_return;
            auto made = co_await subscribe_one(app, sub, *port);
            if (made) {
                granted = std::move(*made);
            } else {
                logger()->debug("SUBSCRIBE {} at {} failed: {}", service_name(sub.service), sub.ip,
                                made.error().message);
            }
        }
        const auto after = app->clock().now();
        EventState& e = state.event_subscriptions;
        // Only a fresh SUBSCRIBE entered the address. After a mere renewal, removing one could
        // take away another coroutine's entry.
        if (fresh) done_subscribing(e, sub.ip);
        const bool kept = e.generation == generation && !e.stopped;
        for (auto& s : e.subscriptions) {
            // Matched by service and address, as the SID may just have changed.
            if (!kept || s.service != sub.service || s.ip != sub.ip) continue;
            if (!granted) {
                // With the SID cleared, the next attempt goes straight to SUBSCRIBE.
                s.sid.clear();
                s.first_event_seen = false;
                s.renew_at = after + kResubscribeRetry;
            } else {
                // A new SID brings a first event of its own, so the wait for it starts over. A
                // renewal that keeps the SID keeps the flag.
                if (s.sid != granted->sid) s.first_event_seen = false;
                s.sid = granted->sid;
                s.timeout = granted->timeout;
                s.renew_at = after + renewal_delay(granted->timeout);
            }
        }
        if (!kept && granted) {
            // The round ended meanwhile: let the player forget it.
            std::vector<EventSubscription> stale(1, sub);
            // The copy still carries the SID from before the request; the one to cancel is the one
            // just granted.
            stale.front().sid = granted->sid;
            co_await unsubscribe_all(app, std::move(stale), kGenaRequestLimit);
            co_return;
        }
    }
}

void spawn_follow_target_events(AppHandle app) { app->spawn(follow_target_events(app)); }

// Round::afresh passes over the test for an unchanged target. After a network change, the address
// the players send their events to may no longer lead here.
void resubscribe_events(AppHandle app) { app->spawn(follow_target_events(app, Round::afresh)); }

boost::asio::awaitable<void> stop_events(AppHandle app) {
    std::vector<EventSubscription> subs;
    std::shared_ptr<sonos::EventListener> listener;
    {
        EventState& e = app->state().event_subscriptions;
        // Both marks are set before the first wait. `stopped` keeps a listener or a round from
        // starting again, and the raised generation makes requests under way cancel what they are
        // granted.
        e.stopped = true;
        ++e.generation;
        subs = std::exchange(e.subscriptions, {});
        listener = std::move(e.listener);
    }
    // First: the listener's close is posted to the run time, which must still
    // be running when it is.
    if (listener) listener->stop();
    // A limit of its own, 1 s for a request, so that a player that does not answer cannot hold up
    // the stop for long.
    co_await unsubscribe_all(app, std::move(subs), std::chrono::milliseconds(1000));
}

// The number returned is the HTTP status for the player: 412 for an unknown SID or the wrong
// sender, 400 for a body that cannot be read, 200 for an event that was applied or came too late.
// SID and sender are settled before the body is parsed.
boost::asio::awaitable<unsigned> handle_event(AppHandle app, sonos::EventNotification note) {
    AppState& state = app->state();
    struct Found {
        EventSubscription sub;
        std::uint64_t generation = 0;
        bool pending = false;  // a SUBSCRIBE at the sender is in flight
    };
    // Returns copies, so that the result outlasts a wait, and is called again after each wait
    // because the state may have moved on.
    auto find = [&] {
        const EventState& e = state.event_subscriptions;
        Found found;
        found.generation = e.generation;
        for (const auto& s : e.subscriptions)
            if (s.sid == note.sid) found.sub = s;
        found.pending = std::ranges::find(e.subscribing_at, note.sender) != e.subscribing_at.end();
        return found;
    };
    Found found = find();
    // The initial NOTIFY may arrive before the SUBSCRIBE reply that names
    // its SID has been read.
    for (auto waited = std::chrono::milliseconds(0);
         found.sub.sid.empty() && found.pending && waited < kEarlyNotifyWait; waited += std::chrono::milliseconds(10)) {
        // Waits in steps of 10 ms, up to kEarlyNotifyWait. The loop ends sooner when the SID turns
        // up or no SUBSCRIBE at the sender is in flight any more.
        co_await wait_a_little(std::chrono::milliseconds(10));
        found = find();
    }
    // An event without a SID ends here too: it can match a subscription that has none, but the SID
    // found is still empty.
    if (found.sub.sid.empty()) {
        logger()->debug("event with unknown SID {} from {}: 412", note.sid, note.sender);
        co_return 412u;
    }
    // Knowing the SID is not enough; the event has to come from the player it was subscribed at.
    if (found.sub.ip != note.sender) {
        logger()->debug("event for {} from {}, subscribed at {}: 412", note.sid, note.sender, found.sub.ip);
        co_return 412u;
    }
    auto properties = sonos::parse_property_set(note.body);
    if (!properties) {
        logger()->debug("unreadable event from {}: {}", note.sender, properties.error().message);
        co_return 400u;
    }
    auto target = get_active_target(*app);
    TargetStamp stamp;
    EventState& e = state.event_subscriptions;
    // The active target may already be another one while its round has not begun. The old target's
    // event is then acknowledged but not applied.
    if (e.generation != found.generation || e.stopped || !target || e.target_id != target->id) {
        co_return 200u;  // a round that just ended: nothing to do with it
    }
    for (auto& s : e.subscriptions)
        if (s.sid == note.sid) s.first_event_seen = true;
    // The stamp is that of the choice this round serves, not the current one, so that the stores
    // can drop the values if the choice has changed since.
    stamp.generation = e.target_generation;  // a round that just ended: nothing to do with it
    if (auto applied = apply_event(app, stamp, found.sub.service, *target, note.sender, *properties); !applied) {
        logger()->debug("unreadable {} event from {}: {}", service_name(found.sub.service), note.sender,
                        applied.error().message);
        co_return 400u;
    }
    co_return 200u;
}

}  // namespace trellin::app
