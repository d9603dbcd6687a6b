#include "app/household/startup_discovery.h"

#include "app/core/live_state.h"
#include "app/core/target_list.h"
#include "app/core/view.h"
#include "app/household/added_speakers_asked.h"
#include "app/household/first_rooms.h"
#include "app/household/households.h"
#include "app/household/own_networks_look.h"
#include "app/household/speaker_cache.h"
#include "app/household/target_state.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/discovery.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"
#include "sonos/topology.h"

namespace trellin::app {
namespace {

std::vector<HouseholdEntry> household_entries(const DevicesByHousehold& households) {
    std::vector<HouseholdEntry> entries;
    for (const auto& [id, devices] : households) entries.push_back({id, household_label(devices)});
    return entries;
}

// Only remembered players that prove to be who they were count.
sonos::Discovery keep_remembered(sonos::Discovery asked, const std::vector<RememberedSpeaker>& remembered) {
    std::erase_if(asked.devices, [&](const sonos::SonosDevice& device) {
        for (const auto& r : remembered) {
            if (device.uuid == r.uuid && device.ip == r.ip) return false;
        }
        return true;
    });
    return asked;
}

// The rooms and groups as the cache remembers them formed; every player as a
// room of its own only from a cache that kept no topology.
std::vector<Target> remembered_targets(const SpeakerCache& cache) {
    std::optional<sonos::Topology> groups;
    if (cache.topology) groups = cache.topology->groups;
    return build_targets(remembered_room_devices(cache), groups);
}

boost::asio::awaitable<void> confirm_and_read(AppHandle app, Target target) {
    // A remembered address may belong to another player by now.
    const std::string location = "http://" + target.ip + ":1400/xml/device_description.xml";
    auto described = co_await sonos::fetch_device_description(location);
    const std::string expected = target.members.empty() ? std::string() : target.members.front().uuid;
    if (!described || described->kind != sonos::DescriptionOutcome::Kind::device ||
        described->device.uuid != expected) {
        co_return;
    }
    const TargetStamp stamp = current_stamp(*app);
    if (get_active_target(*app) != target) co_return;  // the search has replaced it meanwhile
    co_await read_target_state(app, target, stamp, ReadFailures::silent);
}

}  // namespace

void show_remembered_speakers(AppHandle app) {
    AppState& state = app->state();
    auto chosen = load_household_choice(app->settings_dir());
    state.households.chosen = chosen;

    auto file = speaker_cache_file();
    if (!file) return;
    auto cache = load_speaker_cache_with_topology(*file);
    const auto& remembered = cache.speakers;
    if (remembered.empty()) return;
    state.remembered = remembered;
    state.remembered_topology = cache.topology;
    state.households.current = remembered.front().household;

    auto targets = remembered_targets(cache);
    store_targets(*app, targets);
    log::get(kLogTarget)->info("Showing {} remembered speakers", remembered.size());
    std::optional<Target> active;
    if (auto stored = state.active_target_id) {
        ResolvedTarget resolved = resolve_active_target(targets, *stored);
        // Only a full match: a prefix-less id is resolved by the search.
        if (resolved.target && resolved.target->id == *stored) active = resolved.target;
    }
    refresh_view(*app);
    if (active) app->spawn(confirm_and_read(app, *active));
}

boost::asio::awaitable<bool> discover_household(AppHandle app, SearchTrigger trigger) {
    auto log = log::get(kLogTarget);
    AppState& state = app->state();

    log->info("Starting device discovery...");
    // Nothing to show yet (the very first start): the rooms come from the
    // first answers, before the window ends.
    std::shared_ptr<FirstRooms> first_rooms;
    sonos::SsdpSearchOptions search{.window = kDiscoveryWindow, .clock = &app->clock()};
    if (state.remembered.empty() && state.targets.empty()) {
        first_rooms = std::make_shared<FirstRooms>(app, state.households.chosen, state.config.default_target_id);
        search.on_answer = first_rooms->on_answer();
    }
    sonos::Discovery discovery;
    auto found = co_await sonos::discover_devices(std::move(search));
    // Whatever the search ends with, its own list is what stays.
    if (first_rooms) first_rooms->finish();
    if (found) {
        discovery = std::move(*found);
    } else {
        // No network yet (a laptop before its Wi-Fi): the same as nobody answering.
        // Only the start-up search failing is an error; later ones retry on their own.
        if (trigger == SearchTrigger::start) {
            log->error("Init failed: {}", found.error().message);
        } else {
            log->warn("Search failed: {}", found.error().message);
        }
    }
    log->info("Found {} devices", discovery.devices.size());
    state.discovery.last_search_unanswered = discovery.devices.empty() && discovery.refusing_players == 0;

    if (discovery.devices.empty()) {
        auto remembered = state.remembered;
        if (!remembered.empty()) {
            log->info("Asking {} remembered speakers directly", remembered.size());
            auto asked = co_await sonos::describe_answers(remembered_answers(remembered));
            discovery.refusing_players += asked.refusing_players;
            discovery.devices = keep_remembered(std::move(asked), remembered).devices;
        }
    }
    // Players the multicast cannot reach (another subnet): every search.
    discovery.devices = merge_devices(std::move(discovery.devices), co_await ask_added_speakers(app));
    if (discovery.devices.empty() && discovery.refusing_players == 0) {
        auto looked = co_await look_if_owed(app);
        discovery.refusing_players += looked.refusing_players;
        discovery.devices = std::move(looked.devices);
    }

    const auto refusing = static_cast<unsigned>(discovery.refusing_players);
    state.refusing_players = refusing;
    if (refusing > 0) {
        log->warn(
            "{} speakers refuse control: turn on UPnP in the Sonos app "
            "(Account > Privacy & Security > UPnP)",
            refusing);
    }
    if (discovery.devices.empty()) {
        // Nobody answered (no network yet, the laptop's link lost): the list
        // and the chosen target stay as they were, and the next search (the
        // back-off, a network change) asks again, at new addresses too.
        refresh_view(*app);
        co_return false;
    }

    // One household's targets at a time.
    auto households = group_by_household(discovery.devices);
    const std::string household = choose_household(households, state.households.chosen, state.config.default_target_id);
    std::vector<sonos::SonosDevice> devices;
    if (auto it = households.find(household); it != households.end()) devices = it->second;
    if (households.size() > 1) {
        log->info("{} households answered; using {} ({})", households.size(), household, household_label(devices));
    }
    state.households.answering = household_entries(households);
    if (!households.empty()) state.households.current = household;

    std::optional<sonos::Topology> topology;
    if (!devices.empty()) topology = co_await sonos::find_topology(app->http(), devices);
    // No player told its grouping: the rooms as they were, if these are the
    // players remembered, rather than every player as a room of its own.
    if (!topology && state.remembered_topology && !state.remembered.empty() &&
        state.remembered.front().household == household) {
        topology = state.remembered_topology->groups;
    }
    auto targets = build_targets(devices, topology);
    store_targets(*app, targets);

    // Kept when nothing answered: later searches ask those addresses again.
    if (!devices.empty()) {
        SpeakerCache cache{remember_devices(devices), std::nullopt};
        if (topology) cache.topology = remember_topology(*topology, cache.speakers);
        state.remembered = cache.speakers;
        state.remembered_topology = cache.topology;
        if (auto file = speaker_cache_file()) save_speaker_cache(*file, cache);
    }

    if (auto stored = state.active_target_id) {
        ResolvedTarget resolved = resolve_active_target(targets, *stored);
        // The same target under its full id keeps its stamp; another is a switch.
        if (resolved.active_target_id != stored) {
            if (resolved.target)
                complete_active_target_id(*app, *resolved.active_target_id);
            else
                switch_target(*app, std::nullopt);
        }
        const TargetStamp stamp = current_stamp(*app);
        if (resolved.target) co_await read_target_state(app, *resolved.target, stamp, ReadFailures::silent);
    }

    refresh_view(*app);
    co_return !targets.empty();
}

}  // namespace trellin::app
