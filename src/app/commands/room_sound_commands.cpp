/*
 * Carries out a menu command aimed at a single room. The argument is split into a room uuid and a
 * value, and the room must be both in the room list and among the active target's members. The
 * switch then parses the value to suit the kind, sends the change to the room's own address and,
 * once accepted, records it under the stamp taken at the start. A value that does not parse ends
 * in success with nothing sent.
 */
#include "app/commands/room_sound_commands.h"

#include "app/core/live_state.h"
#include "app/core/room_sounds.h"
#include "app/core/target_list.h"
#include "app/model/room_command.h"
#include "app/model/volume.h"
#include "log/log.h"
#include "sonos/playback.h"
#include "sonos/sound_settings.h"

#include <fmt/format.h>

#include <algorithm>

namespace trellin::app {
namespace {

using Kind = MenuCommand::Kind;

// Puts the attempted action in front of the player's message, as in "Could not mute Den: "
// followed by that message.
Result<> failed(const Error& error, const std::string& what) {
    return std::unexpected(Error{fmt::format("{}: {}", what, error.message), error.kind, error.code});
}

// The room's new volume: a step from the one known (read first when it is
// not), or a preset; nothing for what the menu never asks.
boost::asio::awaitable<Result<std::optional<std::int32_t>>> wanted_volume(AppHandle app, const RoomSound& room,
                                                                          const std::string& what) {
    using Wanted = Result<std::optional<std::int32_t>>;
    // A preset does not depend on the current volume, so it returns before any read. Text that is
    // not a number gives an empty optional, which is a success and not an error.
    if (what != "up" && what != "down") {
        auto preset = sonos::parse_i32(what);
        co_return Wanted{preset ? std::optional(clamp_volume(*preset)) : std::nullopt};
    }
    std::int32_t current = room.volume;
    // A negative volume means none is known yet, and a step needs a base to start from.
    if (current < 0) {
        auto read = co_await sonos::get_speaker_volume(app->http(), room.ip);
        if (!read) co_return std::unexpected(read.error());
        current = *read;
    }
    const std::int32_t step = what == "up" ? kVolumeStep : -kVolumeStep;
    // Added in 64 bits so that the sum cannot overflow before the clamp brings it into range; a
    // step up from 100 stays at 100.
    co_return Wanted{clamp_volume(std::int64_t{current} + step)};
}

}  // namespace

boost::asio::awaitable<Result<>> handle_room_sound(AppHandle app, MenuCommand command) {
    auto argument = parse_room_argument(command.argument);
    if (!argument) co_return Result<>{};
    // No await lies between the stamp, the room lookup and the target lookup, so all three
    // describe the same moment.
    const TargetStamp stamp = current_stamp(*app);
    const RoomSound* listed = find_room(app->state().rooms, argument->uuid);
    const auto active = get_active_target(*app);
    const bool member =
        active && std::ranges::any_of(active->members, [&](const MemberInfo& m) { return m.uuid == argument->uuid; });
    if (!listed || !member) {
        log::get(kLogTarget)->debug("[room] {} is not a room of the active target", argument->uuid);
        co_return Result<>{};
    }
    const RoomSound room = *listed;  // the list may change while a request is out

    switch (command.kind) {
    case Kind::room_volume: {
        auto wanted = co_await wanted_volume(app, room, argument->what);
        if (!wanted) co_return failed(wanted.error(), fmt::format("Could not read {}'s volume", room.name));
        // The outer value is the Result and the inner one the optional, so this is the case of a
        // request that was not understood, as opposed to a failed read.
        if (!*wanted) co_return Result<>{};
        auto sent = co_await sonos::set_speaker_volume(app->http(), room.ip, **wanted);
        if (!sent) co_return failed(sent.error(), fmt::format("Could not set {}'s volume", room.name));
        store_room_reading(*app, stamp, room.uuid, {.volume = **wanted});
        co_return Result<>{};
    }
    case Kind::room_mute: {
        auto mute = parse_on_off(argument->what);
        if (!mute) co_return Result<>{};
        auto sent = co_await sonos::set_speaker_mute(app->http(), room.ip, *mute);
        if (!sent) co_return failed(sent.error(), fmt::format("Could not {} {}", *mute ? "mute" : "unmute", room.name));
        store_room_reading(*app, stamp, room.uuid, {.muted = *mute});
        co_return Result<>{};
    }
    case Kind::night_sound:
    case Kind::speech_enhancement: {
        auto on = parse_on_off(argument->what);
        if (!on || !room.ht_control) co_return Result<>{};
        const bool night = command.kind == Kind::night_sound;
        // Night sound uses one fixed switch, while the switch for speech enhancement is taken from
        // the room's own record.
        const sonos::SoundSwitch which = night ? sonos::SoundSwitch::night_mode : room.speech_switch;
        auto sent = co_await sonos::set_eq(app->http(), room.ip, which, *on);
        if (!sent) {
            co_return failed(sent.error(),
                             fmt::format("Could not turn {} {} on {}", night ? "night sound" : "speech enhancement",
                                         *on ? "on" : "off", room.name));
        }
        // Only the setting that was changed is filled in; the other fields keep their defaults.
        RoomReading reading;
        (night ? reading.night_sound : reading.speech_enhancement) = *on;
        store_room_reading(*app, stamp, room.uuid, reading);
        co_return Result<>{};
    }
    default: co_return Result<>{};
    }
}

}  // namespace trellin::app
