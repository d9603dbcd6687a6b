/*
 * Derives the complete view from one snapshot, so icon, title, menu and Now Playing agree on
 * target and volume.
 */
#include "app/view/view_model.h"

#include "app/view/now_playing.h"
#include "app/view/now_playing_modes.h"
#include "app/view/tray.h"

namespace trellin::app {

ViewModel derive_view(const ViewSnapshot& snap) {
    const MenuSnapshot& menu = snap.menu;
    ViewModel view;
    view.icon = choose_tray_image(snap.shown_state, menu.active_target_id.has_value(), !menu.targets.empty());
    // The title takes the menu's transport state, whereas the icon and Now Playing take
    // shown_state, so they may differ during a short transition.
    view.title = compose_title({
        .volume_display_active = snap.volume_display_active,
        .show_speaker_name = menu.config.show_speaker_name,
        .show_volume = menu.config.show_volume,
        .volume = menu.volume,
        .transport_state = menu.transport_state,
        .target_name = snap.target_name,
    });
    view.menu = build_menu(menu);
    view.now_playing = now_playing_for(snap.shown_state, snap.track, menu.volume, snap.target_name, snap.position);
    // Must follow now_playing_for, whose result replaces the whole entry and would discard the
    // modes.
    show_play_modes(view.now_playing, menu.play_modes, menu.active_target_id.has_value());
    return view;
}

}  // namespace trellin::app
