/*
 * Turns a grouping command from the menu into a list of joins and leaves, and sends them to the
 * rooms one after another. The list is planned from a snapshot of the targets taken before the
 * first request. Requests that succeeded are collected, and the code then waits until the shared
 * target list shows them, fed by events or by its own reads. Last, if the active target was a
 * speaker on its own and now leads a group, the active target moves to that group.
 */
#include "app/commands/group_rooms.h"

#include "app/core/live_state.h"
#include "app/core/target_list.h"
#include "app/household/event_subscriptions.h"
#include "app/household/target_state.h"
#include "app/household/topology_update.h"
#include "app/model/target_id.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/playback.h"
#include "sonos/topology.h"

#include <algorithm>

namespace trellin::app {
namespace {

using Kind = MenuCommand::Kind;

// One request to one room. The uuid finds the room again in later target lists, and the ip is
// where the request goes.
struct RoomChange {
    std::string room;  // its name, for the log
    std::string uuid;
    std::string ip;
    bool join = true;  // else leave
};

// The rooms: one speaker target each.
std::vector<Target> rooms_of(const std::vector<Target>& targets) {
    // The copies keep their members non-empty, which plan relies on when it calls front().
    std::vector<Target> rooms;
    for (const auto& t : targets)
        if (t.is_speaker && !t.members.empty()) rooms.push_back(t);
    return rooms;
}

// Picks the rooms a command touches, without sending anything. With A leading B, and C alone,
// group_all for A's group gives a join for C, and ungroup gives a leave for B.
std::vector<RoomChange> plan(const MenuCommand& command, const Target& active, const std::vector<Target>& rooms) {
    const std::string& leader = active.coordinator_uuid;
    // Rooms are in the same group when they name the same coordinator, so the leader counts as in
    // its own group.
    auto in_group = [&](const Target& room) { return room.coordinator_uuid == leader; };
    std::vector<RoomChange> changes;
    for (const auto& room : rooms) {
        const std::string& uuid = room.members.front().uuid;
        switch (command.kind) {
        case Kind::group_join:
            // A room already in the group gets no request, so choosing a stale entry does nothing.
            if (uuid == command.argument && !in_group(room)) changes.push_back({room.name, uuid, room.ip, true});
            break;
        case Kind::group_leave:
            // What the entry said when it was shown: that room leaves.
            if (uuid == command.argument) changes.push_back({room.name, uuid, room.ip, false});
            break;
        case Kind::group_all:
            if (!in_group(room)) changes.push_back({room.name, uuid, room.ip, true});
            break;
        case Kind::ungroup:
            // The leader is left out: once the others have gone, it is alone without a request of
            // its own.
            if (in_group(room) && uuid != leader) changes.push_back({room.name, uuid, room.ip, false});
            break;
        default: break;
        }
    }
    return changes;
}

// True when the targets show every change that was made: a room that
// joined plays under the leader, a room that left leads itself.
bool shows(const std::vector<Target>& targets, const std::vector<RoomChange>& made, const std::string& leader) {
    // Each change needs its own match. After B joins A, B's speaker target must name A as
    // coordinator; after B leaves, it must name B itself. A room missing from the targets counts
    // as not yet changed.
    return std::ranges::all_of(made, [&](const RoomChange& change) {
        return std::ranges::any_of(targets, [&](const Target& t) {
            return t.is_speaker && !t.members.empty() && t.members.front().uuid == change.uuid &&
                   t.coordinator_uuid == (change.join ? leader : change.uuid);
        });
    });
}

// Until the targets show the changes made: the players' own topology event
// first, then reads from the leader.
boost::asio::awaitable<bool> await_new_grouping(AppHandle app, const std::vector<RoomChange>& made,
                                                const std::string& leader, const std::string& read_at) {
    AppState& state = app->state();
    auto done = [&] { return shows(state.targets, made, leader); };
    constexpr auto kTick = std::chrono::milliseconds(50);
    // At most ten checks, 50 ms apart, which cost no request when the event arrives in time.
    for (auto waited = Clock::duration::zero(); waited < kGroupingEventWait; waited += kTick) {
        if (done()) co_return true;
        co_await app->sleep(kTick);
    }
    // Counting on from 500 to 2000 ms in steps of 250 gives at most six reads.
    for (auto waited = Clock::duration(kGroupingEventWait); waited < kGroupingLimit; waited += kGroupingReadInterval) {
        if (done()) co_return true;
        auto topology = co_await sonos::fetch_topology_from_ip(app->http(), read_at);
        // A failed read, or one without a topology, is passed over and the next round tries again.
        if (topology && *topology) apply_topology(app, **topology);
        if (done()) co_return true;
        co_await app->sleep(kGroupingReadInterval);
    }
    // The targets may have changed during the last sleep.
    co_return done();
}

boost::asio::awaitable<void> change_rooms(AppHandle app, Target active, std::vector<Target> before,
                                          std::vector<RoomChange> changes);

}  // namespace

// No active target, or nothing to change, is a plain success. Failures of single rooms are logged
// in change_rooms and do not reach the caller.
boost::asio::awaitable<Result<>> handle_group_rooms(AppHandle app, MenuCommand command) {
    auto active = get_active_target(*app);
    if (!active) co_return Result<>{};
    std::vector<Target> before = app->state().targets;
    std::vector<RoomChange> changes = plan(command, *active, rooms_of(before));
    if (!changes.empty()) co_await change_rooms(app, *active, std::move(before), std::move(changes));
    log::get(kLogTarget)->debug("[group] done");
    co_return Result<>{};
}

namespace {

boost::asio::awaitable<void> change_rooms(AppHandle app, Target active, std::vector<Target> before,
                                          std::vector<RoomChange> changes) {
    auto log = log::get(kLogTarget);
    const std::vector<Target> rooms = rooms_of(before);
    // Counted in the snapshot from before the requests, because a join changes which rooms share
    // the coordinator.
    const bool lone_speaker = active.is_speaker && std::ranges::count_if(rooms, [&](const Target& room) {
                                                       return room.coordinator_uuid == active.coordinator_uuid;
                                                   }) == 1;

    std::vector<RoomChange> made;
    // One request at a time; a failed one does not stop the rest.
    for (const auto& change : changes) {
        // (Not a conditional expression around co_await: GCC 12 mishandles
        // the temporaries of one.)
        Result<> sent;
        if (change.join) {
            sent = co_await sonos::join_group(app->http(), change.ip, active.coordinator_uuid);
        } else {
            sent = co_await sonos::leave_group(app->http(), change.ip);
        }
        const std::string what = change.join ? "join " + active.name : std::string("leave its group");
        if (sent) {
            made.push_back(change);
            log->info("[group] {}: {}", change.room, what);
        } else {
            log->warn("[group] {} could not {}: {}", change.room, what, sent.error().message);
        }
    }
    // With nothing changed, the wait below would have nothing to look for.
    if (made.empty()) co_return;

    if (!co_await await_new_grouping(app, made, active.coordinator_uuid, active.coordinator_ip)) {
        log->warn("[group] the new grouping was not told within {} ms", kGroupingLimit.count());
        co_return;
    }
    // A lone speaker that rooms joined leads their group: follow it there.
    if (lone_speaker && app->state().active_target_id == active.id) {
        const std::string group_id = TargetId{TargetId::Kind::group, active.coordinator_uuid}.text();
        if (const Target* found = find_target(app->state().targets, group_id)) {
            const Target group = *found;
            switch_target(*app, group_id);
            // Taken after the switch, so that what is read below counts for the group and not for
            // the speaker it replaces.
            const TargetStamp stamp = current_stamp(*app);
            spawn_follow_target_events(app);
            co_await read_target_state(app, group, stamp, ReadFailures::silent);
        }
    }
}

}  // namespace
}  // namespace trellin::app
