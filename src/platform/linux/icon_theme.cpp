/*
 * Finds the tray's icon folder by probing for one known SVG below each candidate, in order; the
 * first match wins.
 */
#include "platform/linux/icon_theme.h"

#include "platform/linux/autostart.h"

#include <system_error>

namespace trellin::platform::linux_shell {
namespace fs = std::filesystem;
namespace {

// Any one of the state icons tells that the set is there.
constexpr const char* probe_icon = "trellin-speaker-symbolic";

}  // namespace

bool theme_has_icon(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(folder / "hicolor" / "scalable" / "status" / (name + ".svg"), ec);
}

std::optional<fs::path> find_icon_theme_path(std::initializer_list<fs::path> candidates) {
    for (const auto& candidate : candidates) {
        // An empty path would turn the probe into one relative to the working directory.
        if (candidate.empty() || !theme_has_icon(candidate, probe_icon)) continue;
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(candidate, ec);
        return ec ? candidate : canonical;
    }
    return std::nullopt;
}

std::optional<fs::path> find_icon_theme_path() {
    fs::path beside, prefix;
    // With the executable at /opt/t/bin/app the candidates are /opt/t/bin/share/icons, then
    // /opt/t/share/icons; if it is unknown, both stay empty and nothing is found.
    if (auto exe = running_executable()) {
        beside = exe->parent_path() / "share" / "icons";
        prefix = exe->parent_path().parent_path() / "share" / "icons";
    }
    return find_icon_theme_path({beside, prefix});
}

}  // namespace trellin::platform::linux_shell
