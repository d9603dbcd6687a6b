/*
 * Merges what is learned about the active target's rooms into one list. store_rooms decides which
 * rooms exist and carries known values over; store_room_reading then fills in single values by
 * room uuid. Both drop a stale stamp and repaint only on a real change.
 */
#include "app/core/room_sounds.h"

#include "app/core/view.h"

#include <utility>

namespace trellin::app {
namespace {

// An empty value means the reading did not tell, so the known one stays.
template <class T>
bool take(std::optional<T>& field, const std::optional<T>& value) {
    if (!value || field == value) return false;
    field = value;
    return true;
}

}  // namespace

void store_rooms(App& app, TargetStamp stamp, std::vector<RoomSound> rooms) {
    AppState& state = app.state();
    if (stamp != current_stamp(app)) return;
    for (auto& room : rooms) {
        const RoomSound* known = find_room(state.rooms, room.uuid);
        // A room now at another address starts without the old values.
        if (!known || known->ip != room.ip) continue;
        room.volume = known->volume;
        room.muted = known->muted;
        // When this differs, only the TV sound values are forgotten; volume and mute are still
        // carried over.
        if (room.ht_control == known->ht_control) {
            room.night_sound = known->night_sound;
            room.speech_enhancement = known->speech_enhancement;
            room.speech_switch = known->speech_switch;
        }
    }
    // Compared after the carry-over, so an unchanged household does not repaint.
    if (state.rooms == rooms) return;
    state.rooms = std::move(rooms);
    refresh_view(app);
}

bool store_room_reading(App& app, TargetStamp stamp, std::string_view uuid, const RoomReading& reading) {
    if (stamp != current_stamp(app)) return false;
    RoomSound* room = find_room(app.state().rooms, uuid);
    if (!room) return false;
    bool changed = false;
    if (reading.volume && room->volume != *reading.volume) {
        room->volume = *reading.volume;
        changed = true;
    }
    changed |= take(room->muted, reading.muted);
    if (room->ht_control) {
        if (reading.speech_switch && room->speech_switch != *reading.speech_switch) {
            room->speech_switch = *reading.speech_switch;
            changed = true;
        }
        changed |= take(room->night_sound, reading.night_sound);
        changed |= take(room->speech_enhancement, reading.speech_enhancement);
    }
    if (changed) refresh_view(app);
    return changed;
}

// Points into the state's list: do not keep it across a wait, as store_rooms or switch_target may
// replace or clear the rooms.
const RoomSound* room_at(App& app, std::string_view ip) {
    for (const auto& room : app.state().rooms)
        if (room.ip == ip) return &room;
    return nullptr;
}

}  // namespace trellin::app
