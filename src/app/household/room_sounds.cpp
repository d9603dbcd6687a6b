/*
 * Reads the sound state of each room in the active target and merges it into the stored rooms. A
 * full read first stores the list of rooms and then fills in one reading after another, so rooms
 * appear before their values do. Whether a room has TV sound settings comes from the remembered
 * speakers or, failing that, from the player's own description, which is then remembered. Events
 * take a shorter way: they update the stored room directly, relying on the speech switch that an
 * earlier read found.
 */
#include "app/household/room_sounds.h"

#include "app/core/room_sounds.h"
#include "app/household/speaker_cache.h"
#include "log/log.h"
#include "sonos/discovery.h"
#include "sonos/faults.h"
#include "sonos/playback.h"
#include "sonos/sound_settings.h"

#include <algorithm>

namespace trellin::app {
namespace {

// What the last search or the speaker cache knows; nothing when unknown.
std::optional<bool> remembered_ht_control(App& app, const std::string& uuid) {
    // Nothing comes back both for a player that is not in the list and for one whose entry has no
    // answer yet.
    for (const auto& s : app.state().remembered)
        if (s.uuid == uuid) return s.has_ht_control;
    return std::nullopt;
}

// Writer of RememberedSpeaker::has_ht_control for a player described here.
void remember_ht_control(App& app, const std::string& uuid, bool has) {
    bool changed = false;
    for (auto& s : app.state().remembered) {
        // An unset value equals neither true nor false, so a first answer of false is also
        // recorded and saved.
        if (s.uuid != uuid || s.has_ht_control == has) continue;
        s.has_ht_control = has;
        changed = true;
    }
    if (!changed) return;
    // Reached only when an entry changed, which keeps repeated reads from rewriting the file.
    if (auto file = speaker_cache_file()) save_speaker_cache(*file, app.state().remembered);
}

boost::asio::awaitable<bool> has_ht_control(AppHandle app, const MemberInfo& member) {
    if (auto known = remembered_ht_control(*app, member.uuid)) co_return *known;
    const std::string location = "http://" + member.ip + ":1400/xml/device_description.xml";
    auto described = co_await sonos::fetch_device_description(location);
    // The uuid must match because the address may by now belong to another player, whose services
    // would be remembered under the wrong uuid.
    if (!described || described->kind != sonos::DescriptionOutcome::Kind::device ||
        described->device.uuid != member.uuid) {
        co_return false;  // asked again at the next read
    }
    remember_ht_control(*app, member.uuid, described->device.has_ht_control);
    co_return described->device.has_ht_control;
}

// The switch where GetEQ answers SpeechEnhanceEnabled, else DialogLevel.
boost::asio::awaitable<Result<RoomReading>> read_speech_enhancement(AppHandle app, const std::string& ip) {
    using sonos::SoundSwitch;
    auto on = co_await sonos::get_eq(app->http(), ip, SoundSwitch::speech_enhance_enabled);
    if (on) co_return RoomReading{.speech_enhancement = *on, .speech_switch = SoundSwitch::speech_enhance_enabled};
    // Only a refusal of the arguments leads on to DialogLevel. Any other error, such as a failed
    // connection, says nothing about which switch the player has and is passed on.
    if (!sonos::is_invalid_args(on.error())) co_return std::unexpected(on.error());
    auto level = co_await sonos::get_eq(app->http(), ip, SoundSwitch::dialog_level);
    if (!level) co_return std::unexpected(level.error());
    co_return RoomReading{.speech_enhancement = *level, .speech_switch = SoundSwitch::dialog_level};
}

}  // namespace

// The target is held by reference across every suspension, so the caller must keep it alive until
// the read has finished.
boost::asio::awaitable<void> read_room_sounds(AppHandle app, const Target& target, TargetStamp stamp,
                                              ReadFailures failures) {
    auto failed = [&](const char* what, const MemberInfo& member, const Error& error) {
        if (failures == ReadFailures::warn)
            log::get(kLogTarget)->warn("Failed to get {} of {}: {}", what, member.name, error.message);
    };
    // Each step first checks that the target is still the one chosen: a
    // user going through the targets leaves no queue of reads behind.
    const auto left = [&] { return stamp != current_stamp(*app); };
    std::vector<RoomSound> rooms;
    for (const auto& member : target.members) {
        if (left()) co_return;
        RoomSound room{.uuid = member.uuid, .name = member.name, .ip = member.ip};
        room.ht_control = co_await has_ht_control(app, member);
        // One entry per member in the members' order; the second loop relies on this when it uses
        // the same index for both lists.
        rooms.push_back(std::move(room));
    }
    store_rooms(*app, stamp, rooms);

    for (std::size_t i = 0; i < rooms.size(); ++i) {
        if (left()) co_return;
        const MemberInfo& member = target.members[i];
        // A target that is a single speaker gets no volume or mute reading per room here; those
        // are read for the rooms of a group.
        if (!target.is_speaker) {
            if (auto volume = co_await sonos::get_speaker_volume(app->http(), member.ip)) {
                // Each reading carries just the field that was read, so a failure in one leaves
                // the others to be stored on their own.
                store_room_reading(*app, stamp, member.uuid, {.volume = *volume});
            } else {
                failed("the volume", member, volume.error());
            }
            if (auto muted = co_await sonos::get_mute(app->http(), member.ip)) {
                store_room_reading(*app, stamp, member.uuid, {.muted = *muted});
            } else {
                failed("the mute state", member, muted.error());
            }
        }
        if (!rooms[i].ht_control) continue;
        if (auto night = co_await sonos::get_eq(app->http(), member.ip, sonos::SoundSwitch::night_mode)) {
            store_room_reading(*app, stamp, member.uuid, {.night_sound = *night});
        } else {
            failed("night sound", member, night.error());
        }
        if (auto speech = co_await read_speech_enhancement(app, member.ip)) {
            store_room_reading(*app, stamp, member.uuid, *speech);
        } else {
            failed("speech enhancement", member, speech.error());
        }
    }
}

void follow_room_changes(AppHandle app) {
    auto active = active_target_for_reads(*app);
    if (!active) return;
    // Compared pairwise in order: a new address, a new name or another order of the same rooms
    // also leads to a fresh read.
    const auto same = [](const RoomSound& room, const MemberInfo& member) {
        return room.uuid == member.uuid && room.ip == member.ip && room.name == member.name;
    };
    if (std::ranges::equal(app->state().rooms, active->target.members, same)) return;
    // The lambda captures nothing and takes its arguments by value. They then live in the
    // coroutine itself, which outlasts this function and provides the target that read_room_sounds
    // refers to.
    app->spawn([](AppHandle app, StampedTarget active) -> boost::asio::awaitable<void> {
        co_await read_room_sounds(app, active.target, active.stamp, ReadFailures::silent);
    }(app, std::move(*active)));
}

void apply_room_event(App& app, TargetStamp stamp, const std::string& sender, const sonos::RenderingChange& change) {
    const RoomSound* room = room_at(app, sender);
    if (!room) return;
    RoomReading reading{.volume = change.volume, .muted = change.muted, .night_sound = change.night_mode};
    // SpeechEnhanceEnabled wins when present. An event with only DialogLevel sets speech
    // enhancement for a room whose stored switch is dialog_level; for a room with the other
    // switch, or none known, the field stays unset.
    if (change.speech_enhance_enabled) {
        reading.speech_enhancement = change.speech_enhance_enabled;
        reading.speech_switch = sonos::SoundSwitch::speech_enhance_enabled;
    } else if (room->speech_switch == sonos::SoundSwitch::dialog_level) {
        reading.speech_enhancement = change.dialog_level;
    }
    // Copied out first, so nothing is read through the room pointer while the store is changing
    // the rooms.
    const std::string uuid = room->uuid;
    store_room_reading(app, stamp, uuid, reading);
}

}  // namespace trellin::app
