/*
 * Decides whether the LXQt panel is light or dark by reading the theme's stylesheet. The session's
 * XDG folders give the theme name, the name gives the stylesheet, and the colours of its
 * background rule give a mean luminance. That level is then compared with the two glyph colours,
 * and the one with the better contrast settles the shade. A missing theme counts as dark, but a
 * stylesheet without a readable colour counts as light.
 */
#include "platform/linux/lxqt_panel_shade.h"

#include "log/log.h"

#include <glib.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace trellin::platform::linux_shell {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.lxqt_panel_shade"); }

// Undoes the sRGB transfer curve for one 0-255 channel; luminance has to be summed over linear
// light.
double linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance.
double luminance(double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

// The WCAG contrast ratio, from 1 for equal levels to 21 for black and white; the arguments may
// come in either order.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The glyphs' own colours: #2e3436 and #eeeeec.
const double dark_glyph = luminance(0x2e, 0x34, 0x36);
const double light_glyph = luminance(0xee, 0xee, 0xec);

double channel_value(const std::string& text) {
    // "80%" or "0.8" for alpha, "128" for a colour channel: the caller scales.
    return std::stod(text);
}

// The mean luminance of the colours in a stylesheet value: #rgb, #rrggbb,
// rgb(r, g, b) and rgba(r, g, b, a) with a as 0-255, 0.0-1.0 or a percentage.
std::optional<double> mean_luminance(const std::string& value) {
    // Group 1 holds hex digits, groups 2 to 4 the channels, group 5 the alpha and group 6 its
    // percent sign. The code below tells the forms apart by which groups matched.
    static const std::regex colour(
        R"(#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b|rgba?\(\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*(?:,\s*([0-9.]+)(%?)\s*)?\))");
    double sum = 0;
    int count = 0;
    for (std::sregex_iterator it(value.begin(), value.end(), colour), end; it != end; ++it) {
        const std::smatch& m = *it;
        double r, g, b, alpha = 1.0;
        if (m[1].matched) {
            std::string hex = m[1].str();
            // Doubles each digit of the short form: "1af" becomes "11aaff".
            if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
            const unsigned long rgb = std::stoul(hex, nullptr, 16);
            r = static_cast<double>((rgb >> 16) & 0xff);
            g = static_cast<double>((rgb >> 8) & 0xff);
            b = static_cast<double>(rgb & 0xff);
        } else {
            r = channel_value(m[2].str());
            g = channel_value(m[3].str());
            b = channel_value(m[4].str());
            if (m[5].matched) {
                const double a = channel_value(m[5].str());
                // "80%" gives 0.8, "128" about 0.5, and "0.8" stays as it is. A bare "1" is read
                // as fully opaque, not as 1 of 255.
                alpha = m[6].length() ? a / 100.0 : (a > 1.0 ? a / 255.0 : a);
            }
        }
        alpha = std::clamp(alpha, 0.0, 1.0);
        // Scaling by alpha is the blend over black: white at alpha 0.5 counts as grey 127.5.
        sum += luminance(std::clamp(r, 0.0, 255.0) * alpha, std::clamp(g, 0.0, 255.0) * alpha,
                         std::clamp(b, 0.0, 255.0) * alpha);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// [General] theme of the first lxqt.conf found; empty when none names one.
std::string configured_theme(const std::vector<std::filesystem::path>& config_dirs) {
    // A file that cannot be loaded passes the search on to the next folder. One that loads without
    // a theme key ends it with an empty name.
    for (const auto& dir : config_dirs) {
        const auto file = dir / "lxqt" / "lxqt.conf";
        GKeyFile* keys = g_key_file_new();
        std::string theme;
        bool found = g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr);
        if (found) {
            gchar* value = g_key_file_get_string(keys, "General", "theme", nullptr);
            if (value) theme = value;
            g_free(value);
        }
        g_key_file_free(keys);
        if (found) return theme;  // the first file read is the one LXQt uses
    }
    return {};
}

}  // namespace

PanelShade panel_shade_from_stylesheet(std::string_view qss) {
    const std::string text(qss);
    static const std::regex rule(R"(#BackgroundWidget\s*\{([^}]*)\})");
    // The character before "background" must be a separator, so that "alternate-background-color"
    // does not match. The value runs to the next semicolon, so a gradient gives all its colours to
    // the mean.
    static const std::regex background(R"((?:^|[;{\s])background(?:-color)?\s*:\s*([^;]*))");
    std::smatch block;
    if (!std::regex_search(text, block, rule)) return PanelShade::light;
    const std::string body = block[1].str();
    std::smatch value;
    if (!std::regex_search(body, value, background)) return PanelShade::light;
    const auto level = mean_luminance(value[1].str());
    if (!level) return PanelShade::light;
    // On black the light glyph has a contrast of about 18 and the dark one about 1.7, so the panel
    // is dark. A tie counts as light.
    return contrast(light_glyph, *level) > contrast(dark_glyph, *level) ? PanelShade::dark : PanelShade::light;
}

PanelShade lxqt_panel_shade(const XdgDirs& dirs) {
    const std::string theme = configured_theme(dirs.config);
    // The name becomes a single folder in the path below. A slash or ".." would lead out of the
    // themes folder, so such a name is treated like no theme.
    if (theme.empty() || theme.find('/') != std::string::npos || theme == "..") return PanelShade::dark;
    for (const auto& dir : dirs.data) {
        if (auto qss = read_file(dir / "lxqt" / "themes" / theme / "lxqt-panel.qss")) {
            const PanelShade shade = panel_shade_from_stylesheet(*qss);
            logger()->debug("LXQt theme {}: a {} panel", theme, shade == PanelShade::dark ? "dark" : "light");
            return shade;
        }
    }
    // LXQt falls back to no theme: a black panel.
    logger()->debug("LXQt theme {} not found: a dark panel", theme);
    return PanelShade::dark;
}

PanelShade lxqt_panel_shade() {
    XdgDirs dirs;
    // The user's folder goes in before the system ones, since both searches stop at the first hit.
    dirs.config.emplace_back(g_get_user_config_dir());
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir; ++dir) dirs.config.emplace_back(*dir);
    dirs.data.emplace_back(g_get_user_data_dir());
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) dirs.data.emplace_back(*dir);
    return lxqt_panel_shade(dirs);
}

}  // namespace trellin::platform::linux_shell
