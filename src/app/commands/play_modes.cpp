/*
 * Changes shuffle, repeat or crossfade at the active target's coordinator. The command is checked
 * first and then routed: crossfade has a request of its own, while shuffle and repeat are written
 * together as one PlayMode. Both paths write, read back and store the result under the stamp that
 * came with the target.
 */
#include "app/commands/play_modes.h"

#include "app/core/live_state.h"
#include "app/core/transport_settings_state.h"
#include "app/household/playing_track.h"
#include "app/model/transport_settings.h"
#include "log/log.h"
#include "sonos/faults.h"
#include "sonos/playback.h"

#include <fmt/format.h>

namespace trellin::app {
namespace {

using Kind = MenuCommand::Kind;

// The refusal, named for the log; a 712 says why in the program's words.
Error refused(const Target& target, const char* what, Error error) {
    const std::string why = sonos::is_play_mode_not_supported(error)
                                ? std::string("it does not play its queue (") + error.message + ")"
                                : error.message;
    // Only the message is replaced. With a target named Den and a 712 whose message is M, it
    // reads: cannot set crossfade on Den: it does not play its queue (M).
    error.message = fmt::format("cannot set {} on {}: {}", what, target.name, why);
    return error;
}

boost::asio::awaitable<Result<>> change_crossfade(AppHandle app, const StampedTarget& active, bool crossfade) {
    const Target& target = active.target;
    auto set = co_await sonos::set_crossfade(app->http(), target.coordinator_ip, crossfade);
    if (!set) co_return std::unexpected(refused(target, "crossfade", set.error()));
    log::get(kLogTarget)->info("[play-mode] {}: crossfade {}", target.name, crossfade ? "on" : "off");
    auto now = co_await sonos::get_crossfade(app->http(), target.coordinator_ip);
    // If the read-back fails, the value the player has just accepted is stored, so a failed read
    // does not turn a successful change into an error.
    store_crossfade(*app, active.stamp, now.value_or(crossfade));
    co_return Result<>{};
}

boost::asio::awaitable<Result<>> change_play_mode(AppHandle app, const StampedTarget& active,
                                                  const MenuCommand& command) {
    const Target& target = active.target;
    auto before = co_await sonos::get_play_mode(app->http(), target.coordinator_ip);
    if (!before) co_return std::unexpected(refused(target, "the play mode", before.error()));
    // Starting from the player's present mode keeps the half that was not asked for: with shuffle
    // on, a repeat command leaves it on. The parse results are dereferenced unchecked because
    // understood has already accepted the argument.
    sonos::PlayMode wanted = *before;
    if (command.kind == Kind::shuffle) wanted.shuffle = *parse_on_off(command.argument);
    if (command.kind == Kind::repeat) wanted.repeat = *parse_repeat(command.argument);
    auto set = co_await sonos::set_play_mode(app->http(), target.coordinator_ip, wanted);
    if (!set) co_return std::unexpected(refused(target, "the play mode", set.error()));
    log::get(kLogTarget)->info("[play-mode] {}: {}", target.name, sonos::play_mode_name(wanted));
    auto now = co_await sonos::get_play_mode(app->http(), target.coordinator_ip);
    store_play_mode(*app, active.stamp, now.value_or(wanted));
    co_return Result<>{};
}

// Guards the unchecked dereferences in the code that follows. Kinds other than these three are
// refused too, so the else branch in handle_play_mode only meets shuffle and repeat.
bool understood(const MenuCommand& command) {
    switch (command.kind) {
    case Kind::shuffle:
    case Kind::crossfade: return parse_on_off(command.argument).has_value();
    case Kind::repeat: return parse_repeat(command.argument).has_value();
    default: return false;
    }
}

}  // namespace

boost::asio::awaitable<Result<>> handle_play_mode(AppHandle app, MenuCommand command) {
    if (!understood(command)) co_return fail(fmt::format("no play mode \"{}\"", menu_id(command)));
    auto active = active_target_for_reads(*app);
    if (!active) co_return Result<>{};
    Result<> done;
    if (command.kind == Kind::crossfade) {
        done = co_await change_crossfade(app, *active, *parse_on_off(command.argument));
    } else {
        done = co_await change_play_mode(app, *active, command);
    }
    // The group may have left its queue: the menu follows what plays now.
    if (!done && sonos::is_play_mode_not_supported(done.error())) {
        // Awaited before returning, but its outcome does not replace the refusal, which is still
        // what the caller gets.
        co_await read_playing_track(app, active->target, active->stamp);
    }
    co_return done;
}

}  // namespace trellin::app
