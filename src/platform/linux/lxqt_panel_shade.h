#pragma once
// How light lxqt-panel paints its panel. LXQt draws a tray icon in the SVG's
// own colours (it never recolours one), so on its dark themes the program
// offers its light glyphs itself. The panel's colour comes from the LXQt
// theme's stylesheet.
#include <filesystem>
#include <string_view>
#include <vector>

namespace trellin::platform::linux_shell {

enum class PanelShade { light, dark };

// The shade of the `#BackgroundWidget` rule of an lxqt-panel.qss: the mean
// of its colours (translucent ones over black, as the panel shows them
// without a compositor), light when no colour can be read.
PanelShade panel_shade_from_stylesheet(std::string_view qss);

struct XdgDirs {
    std::vector<std::filesystem::path> config;  // most important first
    std::vector<std::filesystem::path> data;
};

// The user's LXQt theme (lxqt/lxqt.conf, [General] theme, the first found
// in `dirs.config`) and its lxqt/themes/<theme>/lxqt-panel.qss in
// `dirs.data`. With no theme lxqt-panel paints its panel black.
PanelShade lxqt_panel_shade(const XdgDirs& dirs);
// The same in this session's XDG folders.
PanelShade lxqt_panel_shade();

}  // namespace trellin::platform::linux_shell
