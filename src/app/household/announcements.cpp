/*
 * Follows players by what they announce on the network. The listener's callback brings each
 * announcement into the core, where handle_announcement compares it with the targets in the state.
 * With no targets yet, an alive starts a search. An alive from a new address goes to follow_to,
 * which checks who answers there, applies that player's topology and renews the remembered
 * speakers in the state and on disk. When follow_to returns false, a search takes over.
 */
#include "app/household/announcements.h"

#include "app/household/discovery_schedule.h"
#include "app/household/speaker_cache.h"
#include "app/household/topology_update.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/discovery.h"
#include "sonos/ssdp_listener.h"
#include "sonos/topology.h"

namespace trellin::app {
namespace {

// The address the targets know for this player, if any.
std::optional<std::string> known_ip(App& app, const std::string& uuid) {
    // The first match wins. A player can be listed under its own target and under its group's.
    for (const auto& target : app.state().targets) {
        for (const auto& member : target.members) {
            if (member.uuid == uuid) return member.ip;
        }
    }
    return std::nullopt;
}

// The new address is used only after the player there proved to be `uuid`.
boost::asio::awaitable<bool> follow_to(AppHandle app, const sonos::SsdpAnswer& alive, const std::string& ip) {
    auto log = log::get(kLogTarget);
    auto described = co_await sonos::fetch_device_description(alive.location);
    // A description that could not be fetched, one that is not a device's and one with another
    // uuid all end here, before the state has changed.
    if (!described || described->kind != sonos::DescriptionOutcome::Kind::device ||
        described->device.uuid != alive.uuid) {
        log->warn("Speaker {} announced {}, but another player answers there; ignored", alive.uuid, alive.location);
        co_return false;
    }
    auto topology = co_await sonos::fetch_topology_from_ip(app->http(), ip);
    // The request may fail, or succeed without a topology. Either way the caller searches instead.
    if (!topology || !*topology) co_return false;
    apply_topology(app, **topology);
    // The remembered addresses follow.
    std::vector<sonos::SonosDevice> devices;
    for (const auto& group : **topology) {
        for (const auto& member : group.members) {
            // The household comes from the announcement and is given to each member of the
            // topology.
            devices.push_back({member.zone_name, member.uuid, member.ip, "", alive.household});
        }
    }
    // The speakers go in first, since remember_topology on the next line works from them.
    SpeakerCache cache{remember_devices(devices), std::nullopt};
    cache.topology = remember_topology(**topology, cache.speakers);
    app->state().remembered = cache.speakers;
    app->state().remembered_topology = cache.topology;
    // Without a path for the cache file only the copy on disk is skipped; the state has been
    // updated already.
    if (auto file = speaker_cache_file()) save_speaker_cache(*file, cache);
    co_return true;
}

}  // namespace

void start_announcement_listener(AppHandle app) {
    // The listener is kept in the App's state, so a shared pointer in its callback would form a
    // cycle and keep the App alive.
    std::weak_ptr<App> weak = app;
    auto opened = sonos::SsdpListener::open(app->runtime().executor(),
                                            [weak](sonos::SsdpAnswer answer) -> boost::asio::awaitable<void> {
                                                // The callback runs on the run time's executor.
                                                // in_core takes the handler to the core, where the
                                                // state may be read, and this shared pointer holds
                                                // the App until it is done.
                                                if (auto app = weak.lock()) {
                                                    co_await app->in_core(handle_announcement(app, std::move(answer)));
                                                }
                                            });
    if (!opened) {
        log::get(kLogTarget)->warn("Not listening for speaker announcements: {}", opened.error().message);
        return;
    }
    app->state().announcements = std::move(*opened);
}

void rejoin_announcements(App& app) {
    if (auto listener = app.state().announcements) listener->rejoin();
}

boost::asio::awaitable<void> handle_announcement(AppHandle app, sonos::SsdpAnswer announcement) {
    auto log = log::get(kLogTarget);
    const std::string current = app->state().households.current;
    const bool have_targets = !app->state().targets.empty();
    if (!have_targets) {
        // With no targets there is nothing to compare, so neither household nor address is looked
        // at. A goodbye is dropped.
        if (announcement.kind == sonos::SsdpAnswer::Kind::alive) {
            log->info("Speaker {} announced itself; searching", announcement.uuid);
            request_search(app, SearchTrigger::announcement);
        }
        co_return;
    }
    // Only two known and different households rule a player out. If either is empty the
    // announcement goes on.
    if (!announcement.household.empty() && !current.empty() && announcement.household != current) co_return;

    auto known = known_ip(*app, announcement.uuid);
    if (announcement.kind == sonos::SsdpAnswer::Kind::byebye) {
        // A goodbye is only logged; the targets stay as they are.
        if (known) log->info("Speaker {} at {} said goodbye", announcement.uuid, *known);
        co_return;
    }
    const std::string ip = sonos::url_host(announcement.location);
    // A player that no target lists has no old address to match, so its alive goes on to
    // follow_to.
    if (ip.empty() || (known && *known == ip)) co_return;  // nothing new: players repeat themselves

    log->info("Speaker {} announced itself at {}{}", announcement.uuid, ip,
              known ? " (was " + *known + ")" : std::string());
    if (!co_await follow_to(app, announcement, ip)) request_search(app, SearchTrigger::announcement);
}

}  // namespace trellin::app
