/*
 * Simulates a household of network speakers: each player answers UPnP control, event
 * subscriptions, its description and album art over HTTP on port 1400 of its own address, and SSDP
 * searches are answered for those online. A request is logged, then handled under one mutex:
 * handle() applies the faults set for that player, perform() reads or changes the state,
 * soap_reply() renders the result, and publish_locked() lets the hub notify subscribers. The
 * Household methods work on the same state from the calling thread. start() runs two threads over
 * one io_context; stop() joins them.
 */
#include "sim/household.h"

#include "sim/documents.h"
#include "sim/events.h"
#include "sim/household_check.h"
#include "sim/http_server.h"
#include "sim/media_replies.h"
#include "sim/play_settings.h"
#include "sim/sim_addresses.h"
#include "sim/soap_envelope.h"
#include "sim/sound_settings.h"
#include "sim/ssdp_responder.h"
#include "sim/xml_text.h"

#include "common/clock.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace trellin::sim {

namespace asio = boost::asio;

namespace {

// These service types are matched exactly, version suffix included: a call's envelope must name
// the type that kRoutes gives for the path it was posted to, and perform() chooses its branch by
// the same text.
constexpr std::string_view kAVTransport = "urn:schemas-upnp-org:service:AVTransport:1";
constexpr std::string_view kRenderingControl = "urn:schemas-upnp-org:service:RenderingControl:1";
constexpr std::string_view kGroupRenderingControl = "urn:schemas-upnp-org:service:GroupRenderingControl:1";
constexpr std::string_view kZoneGroupTopology = "urn:schemas-upnp-org:service:ZoneGroupTopology:1";
constexpr std::string_view kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
constexpr std::string_view kDeviceProperties = "urn:schemas-upnp-org:service:DeviceProperties:1";
// The LOCATION lines in ssdp_answers() and alive_notify() spell this path out themselves, so a
// change here has to be made there too.
constexpr std::string_view kDescriptionPath = "/xml/device_description.xml";
// Compared after handle() has cut off the query string, so a request for "/getaa?u=x" matches.
constexpr std::string_view kAlbumArtPath = "/getaa";

// UPnP error codes the players answer with.
constexpr int kInvalidAction = 401;
constexpr int kInvalidArgs = 402;
constexpr int kTransitionNotAvailable = 701;  // AVTransport; "no such object" in ContentDirectory
// Answered when InstanceID is present but is not "0"; a missing InstanceID is kInvalidArgs
// instead.
constexpr int kInvalidInstanceId = 718;
// Answered when a coordinator-only command reaches another member, and when a join names a player
// that does not lead its group.
constexpr int kNotCoordinator = 800;

// Ties a control path to the one service type that may be called there.
struct Route {
    std::string_view path;
    std::string_view service;
    bool needs_renderer;  // absent on zone bridges
};

// With needs_renderer set, a zone bridge answers 404 at that path, as if the service did not
// exist; topology and device properties stay reachable on it.
constexpr Route kRoutes[] = {
    {"/MediaRenderer/AVTransport/Control", kAVTransport, true},
    {"/MediaRenderer/RenderingControl/Control", kRenderingControl, true},
    {"/MediaRenderer/GroupRenderingControl/Control", kGroupRenderingControl, true},
    {"/ZoneGroupTopology/Control", kZoneGroupTopology, false},
    {"/MediaServer/ContentDirectory/Control", kContentDirectory, true},
    {"/DeviceProperties/Control", kDeviceProperties, false},
};

// Commands only a group's coordinator takes; queries are answered by anyone.
bool coordinator_only(std::string_view action) {
    // Checked in perform() after the two calls that a plain member may make for itself: leaving
    // its group, and SetAVTransportURI with an "x-rincon:" address. Play mode and sleep timer
    // calls that are not listed learn from PlayContext whether this player leads.
    static constexpr std::string_view kCommands[] = {"Play",
                                                     "Pause",
                                                     "Stop",
                                                     "Next",
                                                     "Previous",
                                                     "Seek",
                                                     "SetAVTransportURI",
                                                     "AddURIToQueue",
                                                     "RemoveAllTracksFromQueue",
                                                     "ConfigureSleepTimer"};
    return std::ranges::find(kCommands, action) != std::end(kCommands);
}

// Reads a whole decimal number or nothing: "12" gives 12 and "-1" gives -1, while "", "12a", "+5"
// and a number too large for long long give nullopt. Callers check the range themselves.
std::optional<long long> to_integer(std::string_view text) {
    long long v = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use without reporting an error, so the end
    // pointer has to be compared as well to turn "12a" down.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// What an action produced: a fault, or out-arguments. A document payload
// (the zone group state, a Browse result) is kept apart so that a malformed
// reply can break the document itself.
struct Outcome {
    // Zero means success; otherwise soap_reply() sends a SOAP fault with this code and ignores the
    // other fields.
    int fault = 0;
    // Empty when the action returns no document; soap_reply() and malformed() use this to choose
    // how the reply is built.
    std::string payload_name;
    std::string payload;                           // the document, not yet escaped
    // Points into a cache of Impl, so it holds only while the household mutex is held and the
    // cache is not rebuilt. When set, it is used in place of payload.
    const std::string* payload_escaped = nullptr;  // cached escaped form, when there is one
    std::string out_args;                          // the remaining out-arguments, ready to insert
};

// Lets an action leave with "return fault(code)", without touching out-arguments.
Outcome fault(int code) {
    Outcome o;
    o.fault = code;
    return o;
}

}  // namespace

// Everything behind Household. Methods ending in _locked, and those in sections marked "mutex
// held", expect the caller to hold the mutex and must not take it again, because std::mutex is not
// recursive.
struct Household::Impl {
    // One simulated player. Transport fields count only while it leads its group: queries on a
    // member are answered from the coordinator's Player, found through coordinator_index().
    struct Player {
        PlayerSetup setup;  // live: state fields change at run time
        std::string transport_uri;
        std::string transport_metadata;
        std::vector<QueueItem> queue;
        std::size_t track = 0;             // 1-based index of the current queue item; 0 none
        std::string rel_time = "0:00:00";  // how far into the current track, as RelTime says it
        // Copied to the new leader when a coordinator leaves its group, so the mode, crossfade and
        // sleep timer go on with the music.
        PlaySettings play;                 // a coordinator's play modes and sleep timer
        bool offline = false;
        bool silent = false;
        HttpFault http_fault = HttpFault::none;
        // Put on the replies that base_reply() makes and on subscription replies;
        // description_delay replaces it for the device description when that is above zero.
        std::chrono::milliseconds delay{0};
        std::chrono::milliseconds description_delay{0};
        unsigned description_status = 200;
        std::size_t album_art_bytes = 1024;
        // The count says how many more calls fail. handle() takes one off at each failing call and
        // erases the entry when none are left.
        std::map<std::string, std::pair<int, int>, std::less<>> fail_next;  // action -> (count, code)
        // A set, so asking twice for the same action before a reply has used it up still breaks
        // one reply.
        std::set<std::string, std::less<>> malform_next;
        std::map<std::string, std::size_t, std::less<>> oversize_next;
        // Rendered once and kept, because it changes only when the player moves to another
        // address; move_player() renders it again.
        std::string description;
        std::string server_header;
        // Null until start() creates it. Shared, so that set_offline() and move_player() can keep
        // it alive after letting go of the mutex and open or close it then.
        std::shared_ptr<HttpServer> server;
    };

    // First member: destroyed last, after everything that holds its sockets.
    asio::io_context io;
    // Declared after io because it is built on it; members are destroyed in reverse order, so the
    // hub goes before the io_context it refers to.
    EventHub hub{io};
    asio::steady_timer sleep_watch{io};  // wakes for the next sleep timer (mutex held)
    // The deadline the pending wait was armed for, empty when none is. It lets
    // watch_sleep_timers_locked() leave a wait alone that is already right.
    std::optional<std::chrono::steady_clock::time_point> watched_deadline;

    // Turns the setup into live players, then groups them. Players must exist first, since
    // set_groups_locked() looks names up in them. A bad play mode, sleep timer or grouping throws
    // std::invalid_argument. No lock is taken, as no thread can know the object yet.
    explicit Impl(HouseholdSetup s) : setup(std::move(s)) {
        complete_household(setup);
        for (const auto& p : setup.players) {
            Player player;
            player.setup = p;
            // Without a configured address the player points at its own queue: a uuid of "ABC"
            // gives "x-rincon-queue:ABC#0".
            player.transport_uri = p.transport_uri.value_or("x-rincon-queue:" + p.uuid + "#0");
            player.transport_metadata = p.transport_metadata;
            player.description = device_description(p);
            player.server_header = server_string(p);
            // The position goes along with the track, so library_track_uri() can use it in the
            // address; that address is stored before the metadata is made from the same track.
            for (std::size_t t = 0; t < p.queue.size(); ++t) {
                TrackSetup track = p.queue[t];
                track.uri = library_track_uri(track, t);
                player.queue.push_back(QueueItem{track.uri, library_track_didl(track)});
            }
            // Track numbers start at 1, and 0 is kept for an empty queue.
            player.track = player.queue.empty() ? 0 : 1;
            if (!is_play_mode(p.play_mode))
                throw std::invalid_argument(p.room + ": no play mode \"" + p.play_mode + "\"");
            player.play.play_mode = p.play_mode;
            player.play.crossfade = p.crossfade;
            // An empty text means no timer; anything else has to be accepted by configure(), which
            // counts from the household's own clock.
            if (!p.sleep_timer.empty() && !player.play.sleep_timer.configure(p.sleep_timer, now()))
                throw std::invalid_argument(p.room + ": sleep_timer \"" + p.sleep_timer + "\" is not H:MM:SS");
            players.push_back(std::move(player));
        }
        favorites = setup.favorites;
        // The first grouping finds no earlier groups, so the configured transport states are kept
        // instead of being set to STOPPED.
        set_groups_locked(setup.groups);
    }

    HouseholdSetup setup;

    // Taken from the calling threads and from both io threads. It is not held together with
    // log_mutex: each is released before the other is taken.
    mutable std::mutex mutex;  // guards everything below up to the log
    // Filled in the constructor and not resized afterwards. The HTTP handlers keep an index into
    // it, and zone group views hold pointers to its elements while they are rendered.
    std::vector<Player> players;
    std::vector<GroupSetup> groups;  // complete: every non-satellite player is in one
    // Goes up with each regrouping and is built into the group ids, so subscribers see new ids
    // after one.
    std::uint64_t group_generation = 1;
    std::string zgs_escaped;  // cached reply payload, rebuilt on regroup
    std::vector<FavoriteSetup> favorites;
    // Raised by set_favorites() and returned as UpdateID by Browse, so a controller can tell that
    // its copy is out of date.
    unsigned favorites_update_id = 1;
    std::string browse_all_escaped;  // cached full Browse result, rebuilt lazily
    // Cleared when the favorites change; the next Browse for the full list renders it again.
    bool browse_cache_valid = false;

    // The request log has a lock of its own, so reading it does not wait for a request that is
    // being worked on.
    mutable std::mutex log_mutex;
    std::deque<RecordedRequest> log;

    // Held while the household serves: without it run() would return, and the threads end,
    // whenever no handler is pending.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    // Lets stop() see whether the threads have come out of run(), which std::thread cannot tell
    // without a blocking join.
    std::atomic<int> threads_running{0};
    std::unique_ptr<SsdpResponder> ssdp;
    bool ssdp_answering = true;                                  // applied at start()
    std::chrono::milliseconds ssdp_delay{0}, ssdp_spread{1000};  // applied at start()
    std::atomic<bool> started{false};

    // --- lookups (mutex held) ----------------------------------------------
    std::size_t index_of(std::string_view name) const {
        // A uuid or an address wins over a room name, so all players are tried for those first.
        for (std::size_t i = 0; i < players.size(); ++i)
            if (players[i].setup.uuid == name || players[i].setup.ip == name) return i;
        // Both halves of a stereo pair carry one room name. The first pass takes a visible player,
        // the second any, so a room name gives the audible half where there is one.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < players.size(); ++i)
                if (players[i].setup.room == name && (pass == 1 || !players[i].setup.invisible)) return i;
        throw std::invalid_argument("no player \"" + std::string(name) + "\" in the household");
    }

    // For uuids the household already holds. Unlike index_of() it does not match rooms or
    // addresses, so a room that happens to be named like a uuid cannot mislead it.
    std::size_t index_of_uuid(std::string_view uuid) const {
        for (std::size_t i = 0; i < players.size(); ++i)
            if (players[i].setup.uuid == uuid) return i;
        throw std::invalid_argument("no player with uuid " + std::string(uuid));
    }

    // Satellites belong to the group of the player they are bonded to.
    std::string group_uuid_of(std::size_t i) const {
        const std::string& uuid = players[i].setup.uuid;
        // Satellites are not listed as group members themselves; the uuid of the player that lists
        // them stands in for theirs.
        for (const auto& p : players)
            if (std::ranges::find(p.setup.satellites, uuid) != p.setup.satellites.end()) return p.setup.uuid;
        return uuid;
    }

    // The pointer leads into groups, so it is stale after set_groups_locked(). Null when the
    // player is in no group.
    const GroupSetup* group_of(std::size_t i) const {
        const std::string uuid = group_uuid_of(i);
        for (const auto& g : groups)
            if (std::ranges::find(g.members, uuid) != g.members.end()) return &g;
        return nullptr;
    }

    std::size_t coordinator_index(std::size_t i) const {
        const GroupSetup* g = group_of(i);
        // A player without a group counts as its own coordinator, which lets callers use the
        // result without a check.
        return g ? index_of_uuid(g->coordinator) : i;
    }

    // --- grouping (mutex held) ---------------------------------------------
    void set_groups_locked(std::vector<GroupSetup> wanted) {
        // Checks and completes a grouping, then puts it in place. The wanted groups are resolved
        // into "next" first, so one that throws leaves the current groups and players as they
        // were.
        std::set<std::string> satellites, placed;
        for (const auto& p : players)
            for (const auto& s : p.setup.satellites) satellites.insert(s);
        std::vector<GroupSetup> next;
        for (auto& g : wanted) {
            GroupSetup resolved;
            for (const auto& m : g.members) {
                // Members may be given as uuid, address or room; from here on only uuids are kept,
                // so a player named in two ways is still found to be in two groups.
                const std::string uuid = players[index_of(m)].setup.uuid;
                if (satellites.contains(uuid))
                    throw std::invalid_argument(uuid + " is a satellite and cannot be grouped");
                if (!placed.insert(uuid).second) throw std::invalid_argument(uuid + " is in two groups");
                resolved.members.push_back(uuid);
            }
            if (resolved.members.empty()) throw std::invalid_argument("a group has no members");
            // Without a named coordinator the first member leads.
            resolved.coordinator =
                g.coordinator.empty() ? resolved.members.front() : players[index_of(g.coordinator)].setup.uuid;
            if (std::ranges::find(resolved.members, resolved.coordinator) == resolved.members.end())
                throw std::invalid_argument("coordinator " + resolved.coordinator + " is not a member");
            next.push_back(std::move(resolved));
        }
        // The silent half of a stereo pair. A zone bridge is excluded, so that it gets a group of
        // its own below even when it is marked invisible.
        auto hidden_half = [&](const Player& p) { return p.setup.invisible && !p.setup.zone_bridge; };
        // Players that nobody asked to group each get a group of their own. Hidden halves wait for
        // the next loop, when all visible partners have a place.
        for (const auto& p : players) {
            if (satellites.contains(p.setup.uuid) || placed.contains(p.setup.uuid) || hidden_half(p)) continue;
            next.push_back(GroupSetup{p.setup.uuid, {p.setup.uuid}});
            placed.insert(p.setup.uuid);
        }
        // The hidden half of a stereo pair goes where its visible partner goes.
        for (const auto& p : players) {
            if (!hidden_half(p) || satellites.contains(p.setup.uuid) || placed.contains(p.setup.uuid)) continue;
            bool joined = false;
            for (auto& g : next) {
                auto partner = std::ranges::find_if(g.members, [&](const std::string& uuid) {
                    const auto& m = players[index_of_uuid(uuid)].setup;
                    return !m.invisible && m.room == p.setup.room;
                });
                if (partner == g.members.end()) continue;
                // Goes directly behind the partner: with A's hidden half A2, the group [A, B]
                // becomes [A, A2, B]. Leaving the loop right after matters, since the insertion
                // may invalidate the iterators into members.
                g.members.insert(partner + 1, p.setup.uuid);
                joined = true;
                break;
            }
            // A hidden half with no visible partner still gets a group, so each player that is not
            // a satellite ends up in one.
            if (!joined) next.push_back(GroupSetup{p.setup.uuid, {p.setup.uuid}});
            placed.insert(p.setup.uuid);
        }
        // A player that comes to lead a group it did not lead starts out stopped.
        std::set<std::string> old_coordinators;
        // Collected before groups is replaced, because a coordinator counts as new only in
        // comparison with the old grouping.
        for (const auto& g : groups) old_coordinators.insert(g.coordinator);
        if (!groups.empty())
            for (const auto& g : next)
                if (!old_coordinators.contains(g.coordinator))
                    players[index_of_uuid(g.coordinator)].setup.transport_state = "STOPPED";
        groups = std::move(next);
        ++group_generation;
        // Must come after the new groups and generation are in place, since both go into the
        // document.
        rebuild_zgs_locked();
    }

    // Renders the topology document from the players and groups and keeps it escaped. Has to be
    // called again when something the views point at changes, as move_player() does for an
    // address.
    void rebuild_zgs_locked() {
        std::vector<ZoneGroupView> views;
        for (std::size_t gi = 0; gi < groups.size(); ++gi) {
            const auto& g = groups[gi];
            ZoneGroupView v;
            // The group's position is added to a hundred times the generation. The constructor's
            // grouping raises the generation from 1 to 2, so the first groups end in ":200" and
            // ":201", and after one regrouping in ":300" and ":301".
            v.id = g.coordinator + ":" + std::to_string(group_generation * 100 + gi);
            v.coordinator = &players[index_of_uuid(g.coordinator)].setup;
            for (const auto& m : g.members) {
                const auto& p = players[index_of_uuid(m)].setup;
                v.members.push_back(&p);
                // Added for every member, even when empty, so that satellites[n] belongs to
                // members[n].
                std::vector<const PlayerSetup*> sats;
                for (const auto& s : p.satellites) sats.push_back(&players[index_of_uuid(s)].setup);
                v.satellites.push_back(std::move(sats));
            }
            views.push_back(std::move(v));
        }
        // Escaped once here, so that replies and events can insert the text as it is without doing
        // the work each time.
        zgs_escaped = xml_escape(zone_group_state(views, setup.old_zgs_form));
    }

    // --- joining and leaving groups (mutex held) ----------------------------
    // The groups as they stand, with `uuid` taken out of its own. A group
    // whose coordinator left goes on under its next member, which takes over
    // what the group played.
    std::vector<GroupSetup> groups_without(const std::string& uuid) {
        // The hidden half of a stereo pair goes with its room.
        const auto& room = players[index_of_uuid(uuid)].setup.room;
        auto same_room = [&](const std::string& m) {
            const auto& p = players[index_of_uuid(m)].setup;
            // Matches the player itself and the hidden half in its room; a bridge that shares the
            // room name stays where it is.
            return m == uuid || (p.invisible && !p.zone_bridge && p.room == room);
        };
        std::vector<GroupSetup> out;
        for (const auto& g : groups) {
            GroupSetup kept = g;
            std::erase_if(kept.members, same_room);
            // The group held nothing but the leaving player and its hidden half, so it disappears.
            if (kept.members.empty()) continue;
            if (g.coordinator == uuid) {
                // A visible member is preferred as the new leader, as a hidden half would not do
                // for a room. If A leaves [A, B, C], B leads [B, C] with A's queue, track, play
                // settings and transport state.
                auto next = std::ranges::find_if(
                    kept.members, [&](const std::string& m) { return !players[index_of_uuid(m)].setup.invisible; });
                kept.coordinator = next == kept.members.end() ? kept.members.front() : *next;
                // Changes the players at once, before the new grouping is applied, so callers make
                // their own checks first and then go on to regroup_locked().
                Player& from = players[index_of_uuid(uuid)];
                Player& to = players[index_of_uuid(kept.coordinator)];
                to.transport_uri = from.transport_uri;
                to.transport_metadata = from.transport_metadata;
                to.queue = from.queue;
                to.track = from.track;
                to.play = from.play;
                to.setup.transport_state = from.setup.transport_state;
            }
            out.push_back(std::move(kept));
        }
        return out;
    }

    // Applies a new grouping in which `uuid` plays as given, keeping the
    // transport state of every other coordinator as it was.
    void regroup_locked(std::vector<GroupSetup> wanted) {
        // The states are saved first because set_groups_locked() sets every newly leading player
        // to STOPPED. A member that takes over a playing group has just been given PLAYING, and
        // would lose it without the second loop.
        std::map<std::string, std::string> states;
        for (const auto& g : wanted)
            states[g.coordinator] = players[index_of_uuid(g.coordinator)].setup.transport_state;
        set_groups_locked(std::move(wanted));
        for (const auto& [uuid, state] : states) players[index_of_uuid(uuid)].setup.transport_state = state;
    }

    // Handles SetAVTransportURI with "x-rincon:" and a uuid. The checks come before
    // groups_without(), which already changes players, so a faulted join leaves everything as it
    // was. Joining a group one is already in succeeds without a change.
    Outcome join_group(std::size_t i, std::string_view coordinator) {
        // A satellite that is asked to join takes along the player it is bonded to.
        const std::string uuid = group_uuid_of(i);
        std::size_t ci = players.size();
        // Only a visible player, named by its exact uuid, can be joined; otherwise ci keeps the
        // value players.size() and the call is answered with kInvalidArgs.
        for (std::size_t k = 0; k < players.size(); ++k)
            if (players[k].setup.uuid == coordinator && !players[k].setup.invisible) ci = k;
        if (ci == players.size()) return fault(kInvalidArgs);
        const GroupSetup* target = group_of(ci);
        if (!target || target->coordinator != coordinator) return fault(kNotCoordinator);
        if (std::ranges::find(target->members, uuid) != target->members.end()) return {};  // already there
        // Copied because the argument is a view into the request's text, and the uuid is compared
        // and stored as a string below.
        const std::string leader(coordinator);
        auto wanted = groups_without(uuid);
        for (auto& g : wanted)
            if (g.coordinator == leader) g.members.push_back(uuid);
        players[index_of_uuid(uuid)].setup.transport_state = players[ci].setup.transport_state;
        regroup_locked(std::move(wanted));
        // Set after the regrouping. A member's address names its leader, while transport queries
        // on it are answered from the leader's Player.
        players[index_of_uuid(uuid)].transport_uri = "x-rincon:" + leader;
        return {};
    }

    // Puts the player into a group of its own, stopped and pointing at its own queue. If it led,
    // groups_without() first passes what was playing to the next member.
    Outcome leave_group(std::size_t i) {
        const std::string uuid = group_uuid_of(i);
        const GroupSetup* g = group_of(i);
        // Nothing changes for a group of one: it keeps playing and its address stays.
        if (!g || g->members.size() == 1) return {};  // alone already
        auto wanted = groups_without(uuid);
        wanted.push_back(GroupSetup{uuid, {uuid}});
        Player& p = players[index_of_uuid(uuid)];
        // Set before regroup_locked(), which saves the states of the coordinators in the new
        // grouping and puts them back at the end. groups_without() has already copied the old
        // state to the group's new leader.
        p.setup.transport_state = "STOPPED";
        p.transport_uri = "x-rincon-queue:" + uuid + "#0";
        p.transport_metadata.clear();
        regroup_locked(std::move(wanted));
        p.setup.transport_state = "STOPPED";
        return {};
    }

    // --- actions (mutex held) ------------------------------------------------
    Outcome perform(std::size_t i, const SoapCall& call) {
        // The player that was addressed. Volume, mute and EQ belong to it alone, while transport
        // actions use the coordinator further down.
        Player& p = players[i];
        const std::string_view action = call.action;
        const std::string* instance = find_argument(call, "InstanceID");
        // Topology, device properties and content directory are answered before InstanceID is
        // looked at, because their actions do not carry one.
        if (call.service == kZoneGroupTopology) {
            if (action != "GetZoneGroupState") return fault(kInvalidAction);
            Outcome o;
            o.payload_name = "ZoneGroupState";
            o.payload_escaped = &zgs_escaped;
            return o;
        }
        if (call.service == kDeviceProperties) {
            if (action != "GetHouseholdID") return fault(kInvalidAction);
            Outcome o;
            o.payload_name = "CurrentHouseholdID";
            o.payload = setup.household_id;
            return o;
        }
        if (call.service == kContentDirectory) {
            if (action != "Browse") return fault(kInvalidAction);
            return browse(call);
        }
        if (!instance) return fault(kInvalidArgs);
        if (*instance != "0") return fault(kInvalidInstanceId);

        if (call.service == kAVTransport) {
            if (action == "BecomeCoordinatorOfStandaloneGroup") return leave_group(i);
            // Joining is taken out before the coordinator check: a member of one group has to be
            // able to move straight to another. The prefix "x-rincon:" is 9 characters long, so
            // substr(9) leaves the leader's uuid; "x-rincon-queue:" addresses do not match it.
            if (action == "SetAVTransportURI") {
                const auto* uri = find_argument(call, "CurrentURI");
                if (uri && uri->starts_with("x-rincon:")) return join_group(i, uri->substr(9));
            }
            const std::size_t ci = coordinator_index(i);
            if (coordinator_only(action) && ci != i) return fault(kNotCoordinator);
            Player& c = players[ci];
            Outcome o;
            const PlayContext where{ci == i, media_source(c.transport_uri) == MediaSource::queue, now()};
            // Gets each call before the actions below and returns empty for those it does not
            // know. The context tells it whether the addressed player leads and whether a queue is
            // playing.
            if (auto settings = play_settings_action(call, c.play, where)) {
                o.fault = settings->fault;
                o.out_args = std::move(settings->out_args);
                return o;
            }
            if (action == "GetPositionInfo") {
                o.out_args = position_info_args(media_view(ci));
            } else if (action == "GetMediaInfo") {
                o.out_args = media_info_args(media_view(ci));
            } else if (action == "GetCurrentTransportActions") {
                o.out_args = transport_actions_args(media_view(ci));
            } else if (action == "GetTransportInfo") {
                // Read from the coordinator, so all members of a group report one state.
                append_element(o.out_args, "CurrentTransportState", c.setup.transport_state);
                append_element(o.out_args, "CurrentTransportStatus", "OK");
                append_element(o.out_args, "CurrentSpeed", "1");
            } else if (action == "Play") {
                // Speed has to be there, but its value is not looked at.
                if (!find_argument(call, "Speed")) return fault(kInvalidArgs);
                if (c.transport_uri.empty()) return fault(kTransitionNotAvailable);
                c.setup.transport_state = "PLAYING";
            } else if (action == "Pause") {
                c.setup.transport_state = "PAUSED_PLAYBACK";
            } else if (action == "Stop") {
                c.setup.transport_state = "STOPPED";
            } else if (action == "Next" || action == "Previous") {
                if (c.transport_uri.empty()) return fault(kTransitionNotAvailable);
                // A step past the last track, or while something other than the queue plays, is
                // answered with 701 and changes nothing.
                if (!step_track(ci, action == "Next" ? 1 : -1)) return fault(kTransitionNotAvailable);
            } else if (action == "SetAVTransportURI") {
                const auto* uri = find_argument(call, "CurrentURI");
                const auto* meta = find_argument(call, "CurrentURIMetaData");
                if (!uri || !meta) return fault(kInvalidArgs);
                c.transport_uri = *uri;
                c.transport_metadata = *meta;
                c.setup.transport_state = "STOPPED";
                // Pointing at a queue starts at its first track; for another kind of source the
                // track number is left alone.
                if (media_source(c.transport_uri) == MediaSource::queue) c.track = c.queue.empty() ? 0 : 1;
            } else if (action == "AddURIToQueue") {
                const auto* uri = find_argument(call, "EnqueuedURI");
                const auto* meta = find_argument(call, "EnqueuedURIMetaData");
                const auto* first = find_argument(call, "DesiredFirstTrackNumberEnqueued");
                const auto* next = find_argument(call, "EnqueueAsNext");
                if (!uri || !meta || !first || !next) return fault(kInvalidArgs);
                auto position = to_integer(*first);
                if (!position || *position < 0) return fault(kInvalidArgs);
                // Turns the 1-based position into an index, with 0 meaning the end. With three
                // tracks, 2 gives index 1 and is reported as 2; 0 and 9 both give index 3 and are
                // reported as 4.
                std::size_t at =
                    *position == 0 ? c.queue.size() : std::min<std::size_t>(std::size_t(*position - 1), c.queue.size());
                c.queue.insert(c.queue.begin() + std::ptrdiff_t(at), QueueItem{*uri, *meta});
                // The first item of an empty queue becomes the current track, which keeps 0 for
                // "no track".
                if (c.track == 0) c.track = 1;
                append_element(o.out_args, "FirstTrackNumberEnqueued", std::to_string(at + 1));
                append_element(o.out_args, "NumTracksAdded", "1");
                append_element(o.out_args, "NewQueueLength", std::to_string(c.queue.size()));
            } else if (action == "RemoveAllTracksFromQueue") {
                c.queue.clear();
                c.track = 0;
            } else {
                return fault(kInvalidAction);
            }
            return o;
        }

        const std::string* channel = find_argument(call, "Channel");
        // EQ calls name an EQType, and are answered here because the Channel check below would
        // turn them away when they have no channel.
        if (call.service == kRenderingControl && (action == "GetEQ" || action == "SetEQ")) {
            const auto* type = find_argument(call, "EQType");
            if (!type) return fault(kInvalidArgs);
            Outcome o;
            if (action == "GetEQ") {
                auto value = eq_value(p.setup, *type);
                if (!value) return fault(kInvalidArgs);
                append_element(o.out_args, "CurrentValue", std::to_string(*value));
            } else {
                const auto* desired = find_argument(call, "DesiredValue");
                auto value = desired ? to_integer(*desired) : std::nullopt;
                // set_eq_value() returns false for a type or value it does not take; that is the
                // same fault to the caller as a missing or non-numeric DesiredValue.
                if (!value || !set_eq_value(p.setup, *type, *value)) return fault(kInvalidArgs);
            }
            return o;
        }
        if (call.service == kRenderingControl) {
            // Control works on the Master channel alone. The LF and RF volumes appear in events
            // with a fixed 100.
            if (!channel || *channel != "Master") return fault(kInvalidArgs);
            Outcome o;
            if (action == "GetVolume") {
                append_element(o.out_args, "CurrentVolume", std::to_string(p.setup.volume));
            } else if (action == "SetVolume") {
                const auto* v = find_argument(call, "DesiredVolume");
                auto volume = v ? to_integer(*v) : std::nullopt;
                // Out-of-range volumes are refused here, while Household::set_volume() brings them
                // into range.
                if (!volume || *volume < 0 || *volume > 100) return fault(kInvalidArgs);
                p.setup.volume = int(*volume);
            } else if (action == "GetMute") {
                append_element(o.out_args, "CurrentMute", p.setup.muted ? "1" : "0");
            } else if (action == "SetMute") {
                const auto* m = find_argument(call, "DesiredMute");
                if (!m) return fault(kInvalidArgs);
                if (*m == "1" || *m == "true")
                    p.setup.muted = true;
                else if (*m == "0" || *m == "false")
                    p.setup.muted = false;
                else
                    return fault(kInvalidArgs);
            } else {
                return fault(kInvalidAction);
            }
            return o;
        }
        if (call.service == kGroupRenderingControl) {
            if (action != "GetGroupVolume") return fault(kInvalidAction);
            Outcome o;
            append_element(o.out_args, "CurrentVolume", std::to_string(group_volume(i)));
            return o;
        }
        return fault(kInvalidAction);
    }

    // --- media and events (mutex held) ------------------------------------------
    MediaView media_view(std::size_t ci) const {
        // Gathers what the reply and event builders need about a coordinator. It holds a pointer
        // to the live queue, so use it up before the mutex is released or the queue changes.
        const Player& c = players[ci];
        return MediaView{c.setup.uuid, c.setup.room, c.transport_uri,        c.transport_metadata,
                         &c.queue,     c.track,      c.setup.stream_content, c.rel_time};
    }

    // Next (+1) or Previous (-1) in the queue; false when there is none.
    bool step_track(std::size_t ci, int step) {
        // All refusals come before the first change, so a false result means that track and
        // position are untouched. With three tracks, Next at track 3 is refused.
        Player& c = players[ci];
        if (media_source(c.transport_uri) != MediaSource::queue) return false;
        if (c.queue.empty()) return false;
        if (step > 0 && c.track >= c.queue.size()) return false;
        // The position goes back to the start even when Previous at track 1 stays on that track.
        c.rel_time = "0:00:00";
        if (step < 0 && c.track <= 1) {
            c.track = 1;  // players restart the first track
            return true;
        }
        c.track = std::size_t(std::ptrdiff_t(c.track) + step);
        return true;
    }

    // Appends one state variable as an empty element, such as <Volume channel="Master" val="20"/>.
    // Only the value is escaped; name and channel have to be plain text.
    static void variable(std::string& out, std::string_view name, std::string_view value,
                         std::string_view channel = {}) {
        out += '<';
        out += name;
        if (!channel.empty()) {
            out += " channel=\"";
            out += channel;
            out += '"';
        }
        out += " val=\"";
        append_xml_escaped(out, value);
        out += "\"/>";
    }

    // Wraps each name and value in an e:property element, in the order given, as the body of a
    // NOTIFY.
    static std::string property_set(std::initializer_list<std::pair<std::string_view, std::string>> properties) {
        std::string out = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">";
        for (const auto& [name, value] : properties) {
            out += "<e:property>";
            append_element(out, name, value);
            out += "</e:property>";
        }
        out += "</e:propertyset>";
        return out;
    }

    // The event body of a service at a player, as it stands now.
    std::string event_body(const std::string& ip, std::string_view service) const {
        // Compared by the hub with the last body sent, so the text must depend on state alone:
        // anything that differed at every call, such as a time, would send an event at every
        // publish.
        std::size_t i = index_of(ip);
        const Player& p = players[i];
        if (service == "AVTransport") {
            // A member's transport event shows its coordinator's state, so a change at the leader
            // reaches subscribers at all members.
            const std::size_t ci = coordinator_index(i);
            const Player& c = players[ci];
            const MediaView m = media_view(ci);
            std::string e =
                "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\" "
                "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\"><InstanceID val=\"0\">";
            variable(e, "TransportState", c.setup.transport_state);
            variable(e, "CurrentPlayMode", c.play.play_mode);
            variable(e, "CurrentCrossfadeMode", c.play.crossfade ? "1" : "0");
            variable(e, "NumberOfTracks", std::to_string(c.queue.size()));
            variable(e, "CurrentTrack", std::to_string(c.track));
            variable(e, "CurrentTrackURI", current_track_uri(m));
            variable(e, "CurrentTrackDuration", current_track_duration(m));
            variable(e, "CurrentTrackMetaData", current_track_metadata(m));
            variable(e, "AVTransportURI", c.transport_uri);
            variable(e, "AVTransportURIMetaData", c.transport_metadata);
            variable(e, "r:EnqueuedTransportURI", c.transport_uri);
            variable(e, "r:EnqueuedTransportURIMetaData", c.transport_metadata);
            variable(e, "CurrentTransportActions", current_transport_actions(m));
            // Tells subscribers by a changed number that the sleep timer was altered; the
            // remaining time is left out, as it would change the body constantly.
            variable(e, "r:SleepTimerGeneration", std::to_string(c.play.sleep_timer.generation()));
            e += "</InstanceID></Event>";
            return property_set({{"LastChange", e}});
        }
        if (service == "RenderingControl") {
            std::string e = "<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\">";
            variable(e, "Volume", std::to_string(p.setup.volume), "Master");
            variable(e, "Volume", "100", "LF");
            variable(e, "Volume", "100", "RF");
            variable(e, "Mute", p.setup.muted ? "1" : "0", "Master");
            append_eq_variables(e, p.setup);
            e += "</InstanceID></Event>";
            return property_set({{"LastChange", e}});
        }
        if (service == "GroupRenderingControl") {
            // The group is muted only when each member is, hidden halves included; one audible
            // member makes it "0".
            bool all_muted = true;
            if (const GroupSetup* g = group_of(i))
                for (const auto& uuid : g->members) all_muted = all_muted && players[index_of_uuid(uuid)].setup.muted;
            return property_set({{"GroupMute", all_muted ? "1" : "0"},
                                 {"GroupVolume", std::to_string(group_volume(i))},
                                 {"GroupVolumeChangeable", "1"}});
        }
        // ZoneGroupTopology: the state document, escaped once (zgs_escaped
        // already is; the property text escapes it for the body itself).
        return "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><ZoneGroupState>" + zgs_escaped +
               "</ZoneGroupState></e:property></e:propertyset>";
    }

    // --- sleep timers (mutex held) -------------------------------------------
    Clock::time_point now() const { return setup.clock ? setup.clock->now() : std::chrono::steady_clock::now(); }

    // Timers that ran out stop their group; what changed is published.
    void catch_up_locked() {
        // Run before state is answered, so that a timer whose time has come counts even if the
        // watch has not fired yet.
        bool expired = false;
        for (std::size_t i = 0; i < players.size(); ++i) {
            if (!players[i].play.sleep_timer.expire(now())) continue;
            // A member may still carry a timer from the time when it led. That one runs out
            // without stopping the group, which follows its coordinator's timer.
            if (coordinator_index(i) == i) players[i].setup.transport_state = "STOPPED";
            expired = true;
        }
        // The transport state and timer generation are part of the AVTransport event, so
        // subscribers hear of a stop that no request caused.
        if (expired) publish_locked();
        watch_sleep_timers_locked();
    }

    // Keeps sleep_watch set for the earliest timer. Another clock moves when
    // its owner says: then the watch looks again every kClockLook.
    void watch_sleep_timers_locked() {
        static constexpr auto kClockLook = std::chrono::milliseconds(20);
        std::optional<Clock::time_point> next;
        for (const auto& p : players)
            if (auto d = p.play.sleep_timer.deadline()) next = next ? std::min(*next, *d) : *d;
        // Called after each performed action, so a wait that is already set for the right deadline
        // is left running.
        if (next == watched_deadline) return;
        watched_deadline = next;
        if (!next) {
            sleep_watch.cancel();
            return;
        }
        // Negative when the deadline has passed, which makes the wait end at once.
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(*next - now());
        // With a clock of its own and a timer 30 minutes away the watch still wakes after 20 ms,
        // since that clock may jump at any moment; on the steady clock it sleeps the whole time.
        if (setup.clock) wait = std::min<std::chrono::steady_clock::duration>(wait, kClockLook);
        // Setting a new expiry cancels the wait that was pending; its handler then gets an error
        // code and returns.
        sleep_watch.expires_after(wait);
        sleep_watch.async_wait([this](const boost::system::error_code& ec) {
            if (ec) return;
            std::lock_guard lock(mutex);
            // Cleared because this wait is used up. If it stayed, the unchanged deadline would
            // look as if it were still being watched, and the timer would not be armed again.
            watched_deadline.reset();
            catch_up_locked();
        });
    }

    void publish_locked() {
        // The callback reads players and groups without locking, so the mutex has to be held for
        // the whole call.
        hub.publish([this](const std::string& ip, std::string_view service) { return event_body(ip, service); });
    }

    // The rounded mean of the audible members' volumes (hidden halves of
    // stereo pairs and zone bridges do not count).
    int group_volume(std::size_t i) const {
        // Volumes 10 and 13 add up to 23, and (23 + 1) / 2 gives 12; for 10, 10 and 11 it is (31 +
        // 1) / 3, which gives 10.
        const GroupSetup* g = group_of(i);
        long sum = 0, n = 0;
        if (g)
            for (const auto& uuid : g->members) {
                const auto& m = players[index_of_uuid(uuid)].setup;
                if (m.invisible || m.zone_bridge) continue;
                sum += m.volume;
                ++n;
            }
        // Avoids a division by zero when the group has no audible member, such as a zone bridge on
        // its own.
        if (n == 0) return players[coordinator_index(i)].setup.volume;
        return int((sum + n / 2) / n);
    }

    Outcome browse(const SoapCall& call) {
        // All six arguments must be present, though Filter and SortCriteria do not affect the
        // result. Only the direct children of "FV:2" can be browsed; another object or flag is
        // answered with 701.
        const auto* object = find_argument(call, "ObjectID");
        const auto* flag = find_argument(call, "BrowseFlag");
        const auto* start_text = find_argument(call, "StartingIndex");
        const auto* count_text = find_argument(call, "RequestedCount");
        if (!object || !flag || !start_text || !count_text || !find_argument(call, "Filter") ||
            !find_argument(call, "SortCriteria"))
            return fault(kInvalidArgs);
        auto start = to_integer(*start_text);
        auto count = to_integer(*count_text);
        if (!start || !count || *start < 0 || *count < 0) return fault(kInvalidArgs);
        if (*object != "FV:2" || *flag != "BrowseDirectChildren") return fault(kTransitionNotAvailable);
        // Bounds the slice to the list. With five favorites, start 3 and count 10 give the last
        // two, count 0 means all that remain, and a start beyond the end gives an empty result
        // instead of a fault.
        std::size_t first = std::min<std::size_t>(std::size_t(*start), favorites.size());
        std::size_t n = *count == 0 ? favorites.size() : std::size_t(*count);
        n = std::min(n, favorites.size() - first);
        Outcome o;
        o.payload_name = "Result";
        // The whole list is the one slice that is cached; parts are rendered at each call and
        // escaped by soap_reply().
        if (first == 0 && n == favorites.size()) {
            if (!browse_cache_valid) {
                browse_all_escaped = xml_escape(favorites_didl(favorites, 0, n));
                browse_cache_valid = true;
            }
            o.payload_escaped = &browse_all_escaped;
        } else {
            o.payload = favorites_didl(favorites, first, n);
        }
        append_element(o.out_args, "NumberReturned", std::to_string(n));
        append_element(o.out_args, "TotalMatches", std::to_string(favorites.size()));
        append_element(o.out_args, "UpdateID", std::to_string(favorites_update_id));
        return o;
    }

    // --- replies --------------------------------------------------------------
    HttpReply base_reply(const Player& p, unsigned status) const {
        // CONTENT-TYPE has to stay the first header: handle() overwrites headers[0] for the
        // description, and for art and unknown paths cuts the list down to it.
        HttpReply r;
        r.status = status;
        r.keep_alive = p.setup.keep_alive;
        r.delay = p.delay;
        r.headers = {{"CONTENT-TYPE", "text/xml; charset=\"utf-8\""}, {"EXT", ""}, {"Server", p.server_header}};
        return r;
    }

    // Renders an outcome as HTTP. A fault comes first and leaves a pending malformed or oversized
    // reply waiting for the next success; after that a malformed reply goes before an oversized
    // one, and each is used up by one reply.
    HttpReply soap_reply(Player& p, const SoapCall& call, Outcome&& o) {
        if (o.fault) {
            HttpReply r = base_reply(p, 500);
            r.body = soap_fault(o.fault);
            return r;
        }
        HttpReply r = base_reply(p, 200);
        std::string payload_escaped;
        const std::string* escaped = o.payload_escaped;
        // Escapes the document at first use, and not at all when a cached form exists or an
        // oversized reply leaves the document out.
        auto escaped_payload = [&]() -> const std::string& {
            if (!escaped) {
                payload_escaped = xml_escape(o.payload);
                escaped = &payload_escaped;
            }
            return *escaped;
        };
        if (auto m = p.malform_next.find(call.action); m != p.malform_next.end()) {
            p.malform_next.erase(m);
            r.body = malformed(call, o, escaped_payload());
            return r;
        }
        if (auto big = p.oversize_next.find(call.action); big != p.oversize_next.end()) {
            const std::size_t bytes = big->second;
            p.oversize_next.erase(big);
            std::string first = o.payload_name;
            // Out-arguments start with a tag, so the name lies between the first two brackets: for
            // "<CurrentVolume>20" the '>' is at 14 and substr(1, 13) gives "CurrentVolume".
            if (first.empty() && o.out_args.size() > 1) first = o.out_args.substr(1, o.out_args.find('>') - 1);
            std::string open = first.empty() ? "" : "<" + first + ">";
            std::string close = first.empty() ? "" : "</" + first + ">";
            std::string whole = soap_response(call.service, call.action, open + close);
            const std::size_t at = whole.find(open + close) + open.size();
            r.body = std::move(whole);
            // The filler goes inside the first element, so the envelope around it stays well
            // formed. An action without any output gets it just before the closing tag of the
            // response.
            r.filler_at = first.empty() ? r.body.find("</u:") : at;
            // Brings the body to the requested size: if the envelope has 400 bytes, a request for
            // 1000 adds 600. An envelope that is already larger goes out without filler.
            r.filler = bytes > r.body.size() ? bytes - r.body.size() : 0;
            return r;
        }
        std::string args;
        if (!o.payload_name.empty()) {
            const std::string& e = escaped_payload();
            // Room for the document, the out-arguments and both tags: the name twice, and five
            // characters for "<", ">", "</" and ">".
            args.reserve(e.size() + o.out_args.size() + 2 * o.payload_name.size() + 5);
            args += '<';
            args += o.payload_name;
            args += '>';
            args += e;
            args += "</";
            args += o.payload_name;
            args += '>';
        }
        args += o.out_args;
        r.body = soap_response(call.service, call.action, args);
        return r;
    }

    // A reply cut short. A document payload is itself broken (half of it and
    // a stray end tag) so that reading it fails; otherwise the envelope stops
    // inside the first out-argument's name, or inside the closing tag.
    static std::string malformed(const SoapCall& call, const Outcome& o, const std::string& escaped_payload) {
        if (!o.payload_name.empty()) {
            // The stray end tag is written escaped, because it has to turn up inside the document
            // after the envelope's text has been unescaped.
            std::string broken = escaped_payload.substr(0, escaped_payload.size() / 2) + "&lt;/Broken&gt;";
            std::string body = soap_response(call.service, call.action,
                                             "<" + o.payload_name + ">" + broken + "</" + o.payload_name + ">");
            // "</u:" is four characters long, so two letters of the name remain:
            // "</u:GetVolumeResponse>" ends as "</u:Ge".
            return body.substr(0, body.find("</u:") + 6);
        }
        std::string body = soap_response(call.service, call.action, o.out_args);
        const std::size_t args_at = body.find('>', body.find("Response xmlns:u=")) + 1;
        // args_at is the '<' of the first out-argument. For "<CurrentVolume>" the '>' is at 14,
        // half of 13 is 6, and the body ends with "<Curren".
        if (!o.out_args.empty()) return body.substr(0, args_at + 1 + (o.out_args.find('>') - 1) / 2);
        return body.substr(0, body.find("</u:") + 6);
    }

    // Serves one request for player i on an io thread. Parsing and logging happen before the
    // household lock is taken; from then on the order of the checks decides which simulated
    // trouble wins: UPnP disabled, then silence, then an HTTP fault.
    HttpReply handle(std::size_t i, HttpRequest&& req) {
        RecordedRequest rec;
        rec.player_ip = players[i].setup.ip;  // fixed at construction: safe to read unlocked
        rec.method = req.method;
        rec.target = req.target;
        rec.connection = req.connection;
        std::string soap_action;
        for (const auto& [name, value] : req.headers)
            if (iequals(name, "SOAPAction")) soap_action = value;
        SoapError parse_error;
        std::optional<SoapCall> call;
        if (req.method == "POST") {
            auto hash = soap_action.rfind('#');
            if (hash != std::string::npos) {
                // The log takes the action from the header, without the closing quote:
                // "...AVTransport:1#Play" is recorded as Play even when the envelope cannot be
                // parsed.
                rec.action = soap_action.substr(hash + 1);
                if (!rec.action.empty() && rec.action.back() == '"') rec.action.pop_back();
            }
            // Has to come before the body is moved into the log record.
            call = parse_soap_call(req.body, parse_error);
            if (call) rec.arguments = call->arguments;
        }
        std::vector<std::pair<std::string, std::string>> gena_headers;
        // The headers are moved into the log next, so the hub's copy for event requests is made
        // first.
        if (req.method == "SUBSCRIBE" || req.method == "UNSUBSCRIBE") gena_headers = req.headers;
        rec.headers = std::move(req.headers);
        rec.body = std::move(req.body);
        // Logged before any check, so requests that are refused, failed or left without an answer
        // are recorded as well.
        record(std::move(rec));

        std::lock_guard lock(mutex);
        // Timers that ran out take effect first, so the request meets the state as it is at this
        // moment.
        catch_up_locked();
        Player& p = players[i];
        if (!p.setup.upnp_enabled) {
            HttpReply r;
            r.status = 403;
            r.keep_alive = p.setup.keep_alive;
            r.headers = {{"Server", p.server_header}};
            return r;
        }
        if (p.silent) {
            HttpReply r;
            r.silent = true;
            return r;
        }
        if (p.http_fault != HttpFault::none) {
            HttpReply r;
            r.fault = p.http_fault;
            return r;
        }
        // Without a '?' find() gives npos, and substr() then keeps the whole target.
        const std::string_view path = std::string_view(req.target).substr(0, req.target.find('?'));
        if (req.method == "SUBSCRIBE" || req.method == "UNSUBSCRIBE") {
            const EventService* service = find_event_service(path);
            if (!service) return base_reply(p, 404);
            HttpRequest as_received{req.method, req.target, std::move(gena_headers), {}, req.connection};
            HttpReply r = hub.handle(p.setup.ip, p.setup.uuid, *service, as_received);
            r.keep_alive = p.setup.keep_alive;
            r.delay = p.delay;
            r.headers.emplace_back("Server", p.server_header);
            // The hub sends each subscription whose last body differs the current one, so a new
            // subscriber gets its state without waiting for a change.
            publish_locked();
            return r;
        }
        if (req.method == "GET" && path == kDescriptionPath) {
            HttpReply r = base_reply(p, p.description_status);
            r.headers[0].second = "text/xml";
            if (p.description_delay.count() > 0) r.delay = p.description_delay;
            // A status other than 200 goes out with an empty body.
            if (p.description_status == 200) r.body = p.description;
            return r;
        }
        if (req.method == "GET" && path == kAlbumArtPath) {
            // Any art the player names: a JPEG's first bytes, then filler.
            HttpReply r = base_reply(p, 200);
            // Drops the EXT and Server headers, leaving the content type alone.
            r.headers.resize(1);
            r.headers[0].second = "image/jpeg";
            r.body = "\xFF\xD8\xFF\xE0";
            // The four bytes of the body count towards the size: the default of 1024 gives 1020
            // bytes of filler, and a size below four still sends all four.
            r.filler = p.album_art_bytes > r.body.size() ? p.album_art_bytes - r.body.size() : 0;
            r.filler_at = r.body.size();
            return r;
        }
        const Route* route = nullptr;
        for (const auto& candidate : kRoutes)
            if (candidate.path == path && !(candidate.needs_renderer && p.setup.zone_bridge)) route = &candidate;
        if (!route) {
            HttpReply r = base_reply(p, 404);
            r.headers.resize(1);
            r.headers[0].second = "text/html";
            return r;
        }
        // Checked after the route, so an unknown path is 404 whatever the method, and a known
        // control path is 405 for anything but POST.
        if (req.method != "POST") return base_reply(p, 405);
        if (!call) {
            HttpReply r = base_reply(p, 500);
            r.body = soap_fault(parse_error.code);
            return r;
        }
        // The SOAPAction header must name the action the envelope carries.
        const std::string expected = "\"" + call->service + "#" + call->action + "\"";
        if (call->service != route->service || soap_action != expected) {
            HttpReply r = base_reply(p, 500);
            r.body = soap_fault(kInvalidAction);
            return r;
        }
        // Comes before perform(), so a call that is made to fail does not change the player. With
        // a count of 2 the first call leaves 1, the second erases the entry, and the third is
        // performed.
        if (auto f = p.fail_next.find(call->action); f != p.fail_next.end()) {
            const int code = f->second.second;
            if (--f->second.first <= 0) p.fail_next.erase(f);
            return soap_reply(p, *call, fault(code));
        }
        Outcome o = perform(i, *call);
        // Built while the mutex is still held, because the outcome may point into the cached
        // topology or Browse text.
        HttpReply reply = soap_reply(p, *call, std::move(o));
        publish_locked();
        // The action may have set, changed or ended a sleep timer, or moved one to another player
        // by regrouping.
        watch_sleep_timers_locked();
        return reply;
    }

    void record(RecordedRequest&& rec) {
        // Adds the request, then drops the oldest until the limit is kept; with a limit of 0
        // nothing stays in the log.
        std::lock_guard lock(log_mutex);
        log.push_back(std::move(rec));
        while (log.size() > setup.request_log_limit && !log.empty()) log.pop_front();
    }

    std::vector<std::pair<std::string, std::string>> ssdp_answers(std::string_view st) {
        std::vector<std::pair<std::string, std::string>> out;
        // Called by the SSDP responder without the mutex, so it takes it here. Gives one pair of
        // sender address and datagram for each player that is not offline.
        std::lock_guard lock(mutex);
        for (const auto& p : players) {
            if (p.offline) continue;
            std::string d = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\n";
            d += "LOCATION: http://" + p.setup.ip + ":1400/xml/device_description.xml\r\n";
            d += "SERVER: " + p.server_header + "\r\n";
            d += "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n";
            d += "USN: uuid:" + p.setup.uuid + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n";
            d += "X-RINCON-HOUSEHOLD: " + setup.household_id + "\r\n";
            d += "X-RINCON-BOOTSEQ: 42\r\nX-RINCON-WIFIMODE: 0\r\nX-RINCON-VARIANT: 0\r\n";
            d += "HOUSEHOLD.SMARTSPEAKER.AUDIO: " + setup.household_id + ".sim0000000000000000\r\n\r\n";
            out.emplace_back(p.setup.ip, std::move(d));
        }
        (void)st;
        return out;
    }

    // NOTIFY ssdp:alive for the player's root device, as players send it
    // when they boot or change address (mutex held).
    std::string alive_notify(const Player& p) const {
        std::string d = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age = 1800\r\n";
        d += "LOCATION: http://" + p.setup.ip + ":1400/xml/device_description.xml\r\n";
        d += "NT: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNTS: ssdp:alive\r\n";
        d += "SERVER: " + p.server_header + "\r\n";
        d += "USN: uuid:" + p.setup.uuid + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n";
        d += "X-RINCON-HOUSEHOLD: " + setup.household_id + "\r\n";
        // announce() raises boot_count before calling this, so the first announcement carries 44
        // and later ones count up.
        d += "X-RINCON-BOOTSEQ: " + std::to_string(43 + boot_count) + "\r\nX-RINCON-WIFIMODE: 0\r\n\r\n";
        return d;
    }
    unsigned boot_count = 0;
};

Household::Household(HouseholdSetup setup) : impl_(std::make_unique<Impl>(std::move(setup))) {}

// The threads use Impl and have to be joined before it is destroyed; destroying a std::thread that
// is still joinable ends the program.
Household::~Household() { stop(); }

// Brings up the threads, the sleep watch, SSDP and one HTTP server per player. Calling it again
// while serving does nothing. If something fails after the threads are running, everything is
// stopped again and the exception passed on.
void Household::start() {
    auto& d = *impl_;
    if (d.started) return;
    // All addresses are checked before the first thread or socket exists, so a refusal leaves
    // nothing to undo.
    for (const auto& p : d.players)
        if (!is_sim_ipv4(p.setup.ip))
            throw std::runtime_error("household: refusing to serve " + p.setup.ip +
                                     ", outside 127.0.0.0/8, 198.18.0.0/15 and the documentation ranges");
    // An io_context that was stopped returns from run() at once until it is restarted; this makes
    // a start after stop() possible.
    d.io.restart();
    d.work.emplace(d.io.get_executor());
    for (int t = 0; t < 2; ++t) {
        // Counted before the thread exists; if the thread did it, stop() could read zero while one
        // was still starting.
        ++d.threads_running;
        d.threads.emplace_back([&d] {
            d.io.run();
            --d.threads_running;
        });
    }
    // Set before the sockets are opened, because stop() returns early when it is false and the
    // catch block below relies on it to clean up.
    d.started = true;
    {
        std::lock_guard lock(d.mutex);
        // stop() cancels the wait but leaves the remembered deadline, which would make the watch
        // believe it is still armed.
        d.watched_deadline.reset();
        d.catch_up_locked();
    }
    try {
        d.ssdp = std::make_unique<SsdpResponder>(d.io, [&d](std::string_view st) { return d.ssdp_answers(st); });
        d.ssdp->open();
        std::vector<std::string> addresses;
        for (const auto& p : d.players) addresses.push_back(p.setup.ip);
        d.ssdp->join(addresses);
        // Settings made before start() were only stored, since there was no responder to take
        // them.
        d.ssdp->set_answering(d.ssdp_answering);
        d.ssdp->set_answer_delay(d.ssdp_delay, d.ssdp_spread);
        for (std::size_t i = 0; i < d.players.size(); ++i) {
            auto& p = d.players[i];
            asio::ip::tcp::endpoint ep(asio::ip::make_address_v4(p.setup.ip), 1400);
            // The handler keeps the index and not a reference to p; handle() looks the player up
            // under the mutex.
            p.server = HttpServer::create(d.io, ep, [&d, i](HttpRequest&& r) { return d.handle(i, std::move(r)); });
            bool offline;
            {
                std::lock_guard lock(d.mutex);
                offline = p.offline;
            }
            // An offline player has its server ready but closed; set_offline() opens it later.
            if (!offline) p.server->open();
        }
    } catch (...) {
        stop();
        throw;
    }
}

void Household::stop() {
    auto& d = *impl_;
    if (!d.started) return;
    // Cleared first, so a second call returns at once, and set_offline() no longer opens a server
    // from here on.
    d.started = false;
    {
        std::lock_guard lock(d.mutex);
        d.sleep_watch.cancel();
    }
    // Comes before the io_context is stopped, as the hub needs, and before the wait below, so that
    // no deliveries keep the threads busy.
    d.hub.shut_down();
    for (auto& p : d.players)
        if (p.server) p.server->close();
    if (d.ssdp) d.ssdp->close();
    // With the guard gone, run() returns once the remaining handlers have finished.
    d.work.reset();
    // Everything is closed, so the threads run out of work; a straggler is cut off.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polls until both threads are out of run(), for at most three seconds. In the usual case
    // pending handlers finish by themselves before io.stop() would cut them off.
    while (d.threads_running.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    d.io.stop();
    for (auto& t : d.threads) t.join();
    d.threads.clear();
}

// The setup as completed at construction. Changes at run time go to the live players, groups and
// favorites, so they do not show up here.
const HouseholdSetup& Household::setup() const { return impl_->setup; }

// As in the other methods here, the player may be named by uuid, address or room, and an unknown
// name throws std::invalid_argument.
std::string Household::ip_of(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->index_of(player)].setup.ip;
}

std::string Household::uuid_of(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->index_of(player)].setup.uuid;
}

std::string Household::transport_state(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    // Without this, a sleep timer that ran out a moment ago could still be reported as PLAYING.
    impl_->catch_up_locked();
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].setup.transport_state;
}

// Acts on the coordinator, whichever member is named. The text is stored as given, so values that
// no SOAP action would produce can be set too.
void Household::set_transport_state(std::string_view player, std::string state) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->coordinator_index(impl_->index_of(player))].setup.transport_state = std::move(state);
    impl_->publish_locked();
}

int Household::volume(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->index_of(player)].setup.volume;
}

// Values outside 0 to 100 are clamped: 120 is stored as 100 and -5 as 0.
void Household::set_volume(std::string_view player, int volume) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].setup.volume = std::clamp(volume, 0, 100);
    impl_->publish_locked();
}

bool Household::muted(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->index_of(player)].setup.muted;
}

void Household::set_muted(std::string_view player, bool muted) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].setup.muted = muted;
    impl_->publish_locked();
}

int Household::eq(std::string_view player, std::string_view eq_type) const {
    std::lock_guard lock(impl_->mutex);
    auto value = eq_value(impl_->players[impl_->index_of(player)].setup, eq_type);
    if (!value) throw std::invalid_argument("household: no " + std::string(eq_type) + " at " + std::string(player));
    return *value;
}

// Throws when the player does not take the type or value, where the SOAP action SetEQ would answer
// with a fault.
void Household::set_eq(std::string_view player, std::string_view eq_type, int value) {
    std::lock_guard lock(impl_->mutex);
    if (!set_eq_value(impl_->players[impl_->index_of(player)].setup, eq_type, value)) {
        throw std::invalid_argument("household: cannot set " + std::string(eq_type) + " at " + std::string(player));
    }
    impl_->publish_locked();
}

// The first name in each list leads its group. Names may be rooms, addresses or uuids, and players
// that are not mentioned end up in groups of their own.
void Household::regroup(std::vector<std::vector<std::string>> groups) {
    std::vector<GroupSetup> groups_setup;
    for (auto& g : groups) {
        if (g.empty()) throw std::invalid_argument("regroup: a group has no members");
        // Braced initialisers are evaluated from left to right, so the front name is copied before
        // the list is moved away.
        groups_setup.push_back(GroupSetup{g.front(), std::move(g)});
    }
    std::lock_guard lock(impl_->mutex);
    impl_->set_groups_locked(std::move(groups_setup));
    impl_->publish_locked();
}

// The ids are checked before the lock is taken, so a list with an empty or repeated id changes
// nothing. Nothing is published, since no event body contains favorites.
void Household::set_favorites(std::vector<FavoriteSetup> favorites) {
    std::set<std::string, std::less<>> ids;
    for (const auto& f : favorites)
        if (f.id.empty() || !ids.insert(f.id).second)
            throw std::invalid_argument("favorites need distinct, non-empty ids (\"" + f.id + "\")");
    std::lock_guard lock(impl_->mutex);
    impl_->favorites = std::move(favorites);
    ++impl_->favorites_update_id;
    impl_->browse_cache_valid = false;
}

std::string Household::transport_uri(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].transport_uri;
}

std::string Household::transport_metadata(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].transport_metadata;
}

std::vector<std::string> Household::queue(std::string_view player) const {
    std::vector<std::string> out;
    // queue_items() takes the mutex itself, so this method must not hold it; the addresses are
    // moved out of the copy it returns.
    for (auto& item : queue_items(player)) out.push_back(std::move(item.uri));
    return out;
}

std::vector<QueueItem> Household::queue_items(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].queue;
}

std::vector<std::vector<std::string>> Household::groups() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::vector<std::string>> out;
    // The coordinator is put first whatever its place among the members, which is the order
    // regroup() reads.
    for (const auto& g : impl_->groups) {
        std::vector<std::string> members{g.coordinator};
        for (const auto& m : g.members)
            if (m != g.coordinator) members.push_back(m);
        out.push_back(std::move(members));
    }
    return out;
}

std::string Household::coordinator_of(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].setup.uuid;
}

std::vector<FavoriteSetup> Household::favorites() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->favorites;
}

void Household::next_track(std::string_view player) {
    std::lock_guard lock(impl_->mutex);
    // At the end of the queue the step is refused and nothing changes, so the publish that follows
    // finds the same event body.
    impl_->step_track(impl_->coordinator_index(impl_->index_of(player)), 1);
    impl_->publish_locked();
}

void Household::set_stream_content(std::string_view player, std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->coordinator_index(impl_->index_of(player))].setup.stream_content = std::move(text);
    impl_->publish_locked();
}

void Household::set_elapsed(std::string_view player, std::string rel_time) {
    std::lock_guard lock(impl_->mutex);
    // Players tell no position in their events: nothing is published.
    impl_->players[impl_->coordinator_index(impl_->index_of(player))].rel_time = std::move(rel_time);
}

// Replaces what the group plays without stopping it, unlike the SOAP action SetAVTransportURI; the
// position starts again at zero.
void Household::set_transport_uri(std::string_view player, std::string uri, std::string metadata) {
    std::lock_guard lock(impl_->mutex);
    auto& c = impl_->players[impl_->coordinator_index(impl_->index_of(player))];
    c.transport_uri = std::move(uri);
    c.transport_metadata = std::move(metadata);
    c.rel_time = "0:00:00";
    if (media_source(c.transport_uri) == MediaSource::queue) c.track = c.queue.empty() ? 0 : 1;
    impl_->publish_locked();
}

std::string Household::play_mode(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.play_mode;
}

void Household::set_play_mode(std::string_view player, std::string mode) {
    // Needs no household state, so a bad mode is refused before the lock is taken.
    if (!is_play_mode(mode)) throw std::invalid_argument("no play mode \"" + mode + "\"");
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.play_mode = std::move(mode);
    impl_->publish_locked();
}

bool Household::crossfade(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.crossfade;
}

void Household::set_crossfade(std::string_view player, bool crossfade) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.crossfade = crossfade;
    impl_->publish_locked();
}

std::string Household::sleep_timer_remaining(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    // A timer that has run out is handled first, so that it is not reported while its group still
    // counts as playing.
    impl_->catch_up_locked();
    const auto& c = impl_->players[impl_->coordinator_index(impl_->index_of(player))];
    return c.play.sleep_timer.remaining(impl_->now());
}

std::uint32_t Household::sleep_timer_generation(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    impl_->catch_up_locked();
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.sleep_timer.generation();
}

void Household::set_sleep_timer(std::string_view player, std::string duration) {
    std::lock_guard lock(impl_->mutex);
    auto& timer = impl_->players[impl_->coordinator_index(impl_->index_of(player))].play.sleep_timer;
    if (!timer.configure(duration, impl_->now())) throw std::invalid_argument("no sleep timer \"" + duration + "\"");
    impl_->publish_locked();
    // The watch may be set for another deadline, or for none, and has to follow the new timer.
    impl_->watch_sleep_timers_locked();
}

std::size_t Household::current_track(std::string_view player) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->players[impl_->coordinator_index(impl_->index_of(player))].track;
}

void Household::set_events_enabled(bool enabled) { impl_->hub.set_enabled(enabled); }

// ip_of() takes and releases the mutex before the hub is called, which knows players by address.
void Household::drop_subscriptions(std::string_view player) { impl_->hub.drop(ip_of(player)); }

std::size_t Household::subscriptions(std::string_view player) const { return impl_->hub.count(ip_of(player)); }

std::vector<NotifyRecord> Household::notifications() const { return impl_->hub.log(); }

// Takes a player off the network or brings it back. The state changes under the mutex; the server
// is opened or closed after it is released, because request handlers need the same mutex.
void Household::set_offline(std::string_view player, bool offline) {
    std::shared_ptr<HttpServer> server;
    {
        std::lock_guard lock(impl_->mutex);
        auto& p = impl_->players[impl_->index_of(player)];
        p.offline = offline;
        server = p.server;
        // The hub has to know that the player is back before the publish below, or it would hold
        // those events back.
        impl_->hub.set_offline(p.setup.ip, offline);
        if (!offline) impl_->publish_locked();  // what changed while it was away
    }
    if (!server || !impl_->started) return;  // not serving: applied at start()
    if (offline)
        server->close();
    else
        server->open();
}

void Household::set_delay(std::string_view player, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].delay = delay;
}

void Household::set_silent(std::string_view player, bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].silent = silent;
}

void Household::set_upnp_enabled(std::string_view player, bool enabled) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].setup.upnp_enabled = enabled;
}

void Household::set_keep_alive(std::string_view player, bool keep_alive) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].setup.keep_alive = keep_alive;
}

// A new count replaces what was left of an earlier one, and a count of zero or less takes the
// failure back.
void Household::fail_next(std::string_view player, std::string action, int count, int code) {
    std::lock_guard lock(impl_->mutex);
    auto& p = impl_->players[impl_->index_of(player)];
    if (count <= 0)
        p.fail_next.erase(action);
    else
        p.fail_next[std::move(action)] = {count, code};
}

void Household::malform_next(std::string_view player, std::string action) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].malform_next.insert(std::move(action));
}

// The size is that of the whole body, envelope included; asking again before it is used replaces
// the size.
void Household::oversize_next(std::string_view player, std::string action, std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].oversize_next[std::move(action)] = bytes;
}

void Household::set_description_status(std::string_view player, unsigned status) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].description_status = status;
}

void Household::set_description_delay(std::string_view player, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].description_delay = delay;
}

void Household::set_album_art_size(std::string_view player, std::size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].album_art_bytes = bytes;
}

void Household::set_http_fault(std::string_view player, HttpFault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->players[impl_->index_of(player)].http_fault = fault;
}

std::vector<RecordedRequest> Household::requests() const {
    std::lock_guard lock(impl_->log_mutex);
    return {impl_->log.begin(), impl_->log.end()};
}

std::vector<RecordedRequest> Household::requests_to(std::string_view player) const {
    // Looked up before log_mutex is taken, so the two locks do not overlap. Entries are matched by
    // the player's present address, so requests from before a move are not found.
    const std::string ip = ip_of(player);
    std::lock_guard lock(impl_->log_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& r : impl_->log)
        if (r.player_ip == ip) out.push_back(r);
    return out;
}

std::size_t Household::count(std::string_view player, std::string_view action) const {
    const std::string ip = ip_of(player);
    std::lock_guard lock(impl_->log_mutex);
    // Counts by the action in the SOAPAction header, so calls that ended in a fault or got no
    // answer are included.
    return std::size_t(std::ranges::count_if(
        impl_->log, [&](const RecordedRequest& r) { return r.player_ip == ip && r.action == action; }));
}

void Household::clear_requests() {
    std::lock_guard lock(impl_->log_mutex);
    impl_->log.clear();
}

std::uint64_t Household::connections_accepted(std::string_view player) const {
    std::shared_ptr<HttpServer> server;
    {
        std::lock_guard lock(impl_->mutex);
        server = impl_->players[impl_->index_of(player)].server;
    }
    // Zero before the first start(). The count is that of the present server, and move_player()
    // gives the player a new one.
    return server ? server->connections_accepted() : 0;
}

std::uint64_t Household::ssdp_searches() const { return impl_->ssdp ? impl_->ssdp->searches() : 0; }
std::uint64_t Household::ssdp_answers_due() const { return impl_->ssdp ? impl_->ssdp->answers_due() : 0; }

// --- addresses, announcements, late answers -------------------------------------------

void Household::move_player(std::string_view player, const std::string& ip, bool announce) {
    // Moves a player to another address, before or during serving. State tied to the old address
    // is dropped or rebuilt under the mutex; sockets are changed after it is released. An address
    // that is in use, even by the player itself, throws.
    if (!is_sim_ipv4(ip)) throw std::invalid_argument("household: refusing to move a player to " + ip);
    auto& d = *impl_;
    std::shared_ptr<HttpServer> old_server;
    std::size_t i = 0;
    bool offline = false;
    {
        std::lock_guard lock(d.mutex);
        i = d.index_of(player);
        for (const auto& p : d.players)
            if (p.setup.ip == ip) throw std::invalid_argument("household: " + ip + " is taken");
        auto& p = d.players[i];
        old_server = p.server;
        // A player on a new address has forgotten its event subscriptions.
        d.hub.drop(p.setup.ip);
        // Offline flags are kept by address: the old one is cleared so that it does not stick to a
        // later user, and the new one takes over the player's present state.
        d.hub.set_offline(p.setup.ip, false);
        d.hub.set_offline(ip, p.offline);
        p.setup.ip = ip;
        p.description = device_description(p.setup);
        offline = p.offline;
        // Rendered again from the changed setup, without raising the generation, so the group ids
        // stay the same through a move.
        d.rebuild_zgs_locked();
    }
    // Before start() there are no sockets to change; start() will use the new address.
    if (!d.started) return;
    if (old_server) old_server->close();
    auto server = HttpServer::create(d.io, asio::ip::tcp::endpoint(asio::ip::make_address_v4(ip), 1400),
                                     [&d, i](HttpRequest&& r) { return d.handle(i, std::move(r)); });
    {
        std::lock_guard lock(d.mutex);
        d.players[i].server = server;
    }
    if (!offline) server->open();
    if (d.ssdp) d.ssdp->join({ip});
    // The parameter hides the method of the same name, hence this->.
    if (announce) this->announce(player);
}

void Household::announce(std::string_view player) {
    auto& d = *impl_;
    std::string ip, datagram;
    {
        std::lock_guard lock(d.mutex);
        auto& p = d.players[d.index_of(player)];
        // Counted before the datagram is made, so each announcement carries a higher boot number
        // than the one before.
        ++d.boot_count;
        ip = p.setup.ip;
        datagram = d.alive_notify(p);
    }
    // Sent after the mutex is released. When the household is not serving, the boot number still
    // goes up but nothing is sent.
    if (d.ssdp && d.started) d.ssdp->announce(ip, datagram);
}

void Household::set_ssdp_answer_delay(std::chrono::milliseconds at_least, std::chrono::milliseconds spread) {
    // Kept for the next start() as well as passed to a responder that already exists, so it works
    // before and during serving.
    impl_->ssdp_delay = at_least;
    impl_->ssdp_spread = spread;
    if (impl_->ssdp) impl_->ssdp->set_answer_delay(at_least, spread);
}

void Household::set_ssdp_answering(bool answering) {
    impl_->ssdp_answering = answering;
    if (impl_->ssdp) impl_->ssdp->set_answering(answering);
}

}  // namespace trellin::sim
