/*
 * Takes the id of a chosen menu entry, parses it into a command and runs the matching handler on
 * the core. Handlers that can fail pass their result back up, and the task that started them logs
 * it; the others end in a plain success. The handlers for the active target take the target and
 * its stamp first, send the request, and store or read state only after it succeeded. Choosing a
 * target differs: it switches first and reads afterwards.
 */
#include "app/commands/menu_actions.h"

#include "app/core/live_state.h"

#include "app/commands/about.h"
#include "app/commands/group_rooms.h"
#include "app/commands/play_favorite.h"
#include "app/commands/play_modes.h"
#include "app/commands/playback_commands.h"
#include "app/commands/room_sound_commands.h"
#include "app/commands/settings_toggles.h"
#include "app/commands/sleep_timer.h"
#include "app/household/discovery_schedule.h"
#include "app/household/event_subscriptions.h"
#include "app/household/households.h"
#include "app/household/playing_track.h"
#include "app/household/poll_loop.h"
#include "app/household/target_state.h"
#include "app/model/menu_command.h"
#include "app/model/targets.h"
#include "app/model/volume.h"
#include "app/view/tray.h"
#include "log/log.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"

#include <limits>
#include <random>

namespace trellin::app {
namespace {

// The end of the line for errors: nobody waits for this task, so a failure not logged here would
// be lost.
boost::asio::awaitable<void> menu_event_task(AppHandle app, std::string id) {
    auto done = co_await handle_menu_event_async(app, std::move(id));
    if (!done) log::get(kLogTarget)->error("Menu event error: {}", done.error().message);
}

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps: 2147483647 + 1 stays
// 2147483647, where a plain int addition would be undefined.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The size must not be zero: size - 1 would wrap round to the largest value. The generator is
// seeded once for each thread and then reused.
std::uint64_t random_index(std::size_t size) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(generator);
}

}  // namespace

void handle_menu_event(AppHandle app, std::string id) { app->spawn(menu_event_task(app, std::move(id))); }

// Turns the argument into an absolute volume. "up" and "down" move by kVolumeStep from current,
// "35" gives 35, and text that is no number gives current back. The result is not limited to a
// volume range here.
std::int32_t requested_volume(std::string_view rest, std::int32_t current) {
    if (rest == "up") return saturating_add(current, kVolumeStep);
    if (rest == "down") return saturating_add(current, -kVolumeStep);
    return sonos::parse_i32(rest).value_or(current);
}

boost::asio::awaitable<Result<>> handle_menu_event_async(AppHandle app, std::string id) {
    log::get(kLogTarget)->info("[menu] event id={}", id);
    auto command = parse_menu_id(id);
    // An id that does not parse is ignored and counts as success, so it is not logged as an error.
    if (!command) co_return Result<>{};
    using Kind = MenuCommand::Kind;
    switch (command->kind) {
    case Kind::toggle_play_pause: co_return co_await toggle_play_pause(app);
    case Kind::select_target: co_return co_await handle_select_target(app, std::move(command->argument));
    case Kind::play_favorite: co_return co_await handle_play_favorite(app, std::move(command->argument));
    case Kind::shuffle_favorite: co_return co_await handle_shuffle_favorite(app);
    case Kind::change_volume: {
        // Read when the command runs, not when the menu was drawn, so a step starts from the
        // latest known volume.
        const std::int32_t current = app->state().volume;
        co_return co_await handle_volume_change(app, requested_volume(command->argument, current));
    }
    case Kind::mute: co_return co_await handle_toggle_mute(app);
    // Cases that break out have no result to pass on and share the success at the end.
    case Kind::refresh: co_await search_now(app, SearchTrigger::refresh); break;
    case Kind::choose_household: co_return co_await handle_choose_household(app, std::move(command->argument));
    case Kind::about: co_return handle_show_about(*app);
    case Kind::show_speaker_name: handle_toggle_speaker_name(*app); break;
    case Kind::show_volume: handle_toggle_show_volume(*app); break;
    case Kind::invert_scroll: handle_toggle_invert_scroll(*app); break;
    case Kind::media_keys: handle_toggle_media_keys(*app); break;
    case Kind::launch_at_login: handle_toggle_autostart(*app); break;
    case Kind::next_track: co_return co_await handle_skip(app, /*next=*/true);
    case Kind::previous_track: co_return co_await handle_skip(app, /*next=*/false);
    case Kind::group_join:
    case Kind::group_leave:
    case Kind::group_all:
    // The whole command goes along, because the handler serves several kinds and has to look at
    // the kind again.
    case Kind::ungroup: co_return co_await handle_group_rooms(app, std::move(*command));
    case Kind::sleep_timer: co_return co_await handle_sleep_timer(app, std::move(command->argument));
    case Kind::shuffle:
    case Kind::repeat:
    case Kind::crossfade: co_return co_await handle_play_mode(app, std::move(*command));
    case Kind::room_volume:
    case Kind::room_mute:
    case Kind::night_sound:
    case Kind::speech_enhancement: co_return co_await handle_room_sound(app, std::move(*command));
    }
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_select_target(AppHandle app, std::string target_id) {
    AppState& state = app->state();
    const Target* listed = find_target(state.targets, target_id);
    if (!listed) co_return Result<>{};  // a stale menu: no such target now
    const std::optional<Target> target = *listed;

    // Switching comes before the stamp and the reads. A stamp taken earlier would belong to the
    // target just left.
    switch_target(*app, target_id);
    // The reads below belong to this choice: a later switch drops them.
    const TargetStamp stamp = current_stamp(*app);
    // Saved as the target to start with next time, since the active target is initialised from it.
    // This comes before the reads, so the choice is kept even if the speaker does not answer.
    app->update_settings([&](config::AppConfig& config) { config.default_target_id = target_id; });
    co_await read_target_state(app, *target, stamp, ReadFailures::warn);
    log::get(kLogTarget)->debug("[menu] chose {}; its state is read", target->name);
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_skip(AppHandle app, bool next) {
    auto active = active_target_for_reads(*app);
    if (!active) co_return Result<>{};
    const Target& target = active->target;
    auto sent = co_await sonos::av_transport_simple(app->http(), target.coordinator_ip, next ? "Next" : "Previous");
    // A refused skip goes back to the caller before the burst is triggered.
    if (!sent) co_return sent;
    trigger_burst(*app);
    // Events bring the new track by themselves; without them, read it now.
    if (!events_live(*app, target)) co_await read_playing_track(app, target, active->stamp);
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_toggle_mute(AppHandle app) {
    auto active = active_target_for_reads(*app);
    if (!active) co_return Result<>{};
    // One value is worked out for the whole group, the opposite of the stored flag. Flipping each
    // member by itself would leave a half-muted group half muted.
    const bool mute = !app->state().muted;
    if (auto sent = co_await sonos::set_mute_uniform(app->http(), member_ips(active->target), mute); !sent) {
        co_return sent;
    }
    // Stored only once the request succeeded, so a failure leaves the flag as it was.
    store_muted(*app, active->stamp, mute);
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> handle_shuffle_favorite(AppHandle app) {
    const auto& favorites = app->state().favorites;
    // Must come before random_index, which cannot take an empty list.
    if (favorites.empty()) co_return Result<>{};
    std::string chosen = favorites[random_index(favorites.size())].id;
    co_return co_await handle_play_favorite(app, std::move(chosen));
}

}  // namespace trellin::app
