#pragma once
// Where the tray's symbolic icons live: the folder a status item names as its
// IconThemePath, holding hicolor/scalable/status/<name>.svg.
#include <filesystem>
#include <optional>
#include <string>

namespace trellin::platform::linux_shell {

// The first folder with the tray's icons among: <exe dir>/share/icons (an
// uninstalled build) and <exe dir>/../share/icons (an installed prefix or the
// package). None: hosts get the pixmap only.
std::optional<std::filesystem::path> find_icon_theme_path();
// Same search over explicit candidates (for tests).
std::optional<std::filesystem::path> find_icon_theme_path(std::initializer_list<std::filesystem::path> candidates);

// True when `folder` holds the icon `name` as the hicolor theme lays it out.
bool theme_has_icon(const std::filesystem::path& folder, const std::string& name);

}  // namespace trellin::platform::linux_shell
