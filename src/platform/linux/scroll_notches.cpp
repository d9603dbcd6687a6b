#include "platform/linux/scroll_notches.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace trellin::platform::linux_shell {
namespace {

struct HostScroll {
    std::string_view process;
    ScrollRule rule;
};

// What each host really sends for one notch of a plain wheel (seen with the
// debug log of raw Scroll calls; docs/desktops.md has the walk-through).
constexpr std::array host_rules{
    // KDE Plasma's system tray: Qt's angle delta, 120 a notch, fractions of
    // it from fine-resolution wheels and touchpads; positive = up.
    HostScroll{"plasmashell", {"Qt (Plasma)", 120.0, true}},
    // lxqt-panel's Status Notifier plugin: Qt's wheel delta as it comes, 120
    // a notch, positive = up (a fine wheel's smaller steps too).
    HostScroll{"lxqt-panel", {"Qt (LXQt)", 120.0, true}},
    // GNOME Shell's AppIndicator extension: 1 a notch, positive = down.
    HostScroll{"gnome-shell", {"GNOME Shell", 1.0, false}},
    // waybar: 2 a notch (sway 1.7 + waybar 0.9.17: one call of 2; the smooth
    // and discrete events of a notch may also come as two calls of 1);
    // positive = down.
    HostScroll{"waybar", {"waybar", 2.0, false}},
    // xfce4-panel's status tray runs in the plugin wrapper (its comm is
    // "panel-<n>-systray"): GTK's 1 a notch, positive = down.
    HostScroll{"wrapper-2.0", {"xfce4-panel", 1.0, false}},
};

bool is_vertical(std::string_view orientation) {
    constexpr std::string_view vertical = "vertical";
    return std::ranges::equal(orientation, vertical,
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

const ScrollRule* table_rule(std::string_view process) {
    if (process.empty()) return nullptr;
    for (const auto& host : host_rules) {
        if (host.process == process) return &host.rule;
    }
    return nullptr;
}

}  // namespace

const ScrollRule& scroll_rule_for(std::string_view comm, std::string_view exe, int delta) {
    // The name a process gave itself first (Python tests pose as hosts so),
    // then its executable's (xfce's plugin wrapper).
    if (const ScrollRule* rule = table_rule(comm)) return *rule;
    if (const ScrollRule* rule = table_rule(exe)) return *rule;
    const bool qt_sized = delta >= qt_units_from || delta <= -qt_units_from;
    return qt_sized ? unrecognised_qt_rule : unrecognised_gtk_rule;
}

double scroll_to_core_delta(const ScrollRule& rule, int delta, std::string_view orientation) {
    if (!is_vertical(orientation) || delta == 0) return 0.0;
    double notches = static_cast<double>(delta) / rule.units_per_notch;
    notches = std::clamp(notches, -max_notches_per_scroll, max_notches_per_scroll);
    const double down = rule.positive_is_up ? -notches : notches;
    return down * core_delta_per_notch;
}

}  // namespace trellin::platform::linux_shell
