#pragma once
// The application's one identifier (TRELLIN_APP_ID, set in the top-level
// CMakeLists.txt). It names the desktop file, the AppStream metainfo and the
// application icon, it is the About window's application id (its X11 class
// and Wayland app id) and the tray's bus name.
#include <string>
#include <string_view>

namespace trellin::platform::linux_shell {

inline constexpr const char* app_id = TRELLIN_APP_ID;

// The About companion's own bus name. Two processes cannot own one name and
// the tray holds app_id, so the companion takes a name below it; desktops
// still match its window to app_id by class and app id.
inline constexpr const char* about_bus_name = TRELLIN_APP_ID ".About";

// The object path D-Bus convention gives a bus name: dots become slashes.
inline std::string object_path_of(std::string_view bus_name) {
    std::string path = "/";
    for (char c : bus_name) path += c == '.' ? '/' : c;
    return path;
}

}  // namespace trellin::platform::linux_shell
