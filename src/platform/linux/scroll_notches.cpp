#include "platform/linux/scroll_notches.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace trellin::platform::linux_shell {
namespace {

bool is_vertical(std::string_view orientation) {
    constexpr std::string_view vertical = "vertical";
    return std::ranges::equal(orientation, vertical, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace

std::vector<double> scroll_to_core_deltas(int delta, std::string_view orientation) {
    if (!is_vertical(orientation) || delta == 0) return {};
    const long long magnitude = std::llabs(static_cast<long long>(delta));
    long long notches = 0;
    bool wheel_down = false;
    if (magnitude >= 120) {
        notches = magnitude / 120;
        wheel_down = delta < 0;  // Qt: positive is up
    } else {
        notches = magnitude;
        wheel_down = delta > 0;  // GTK: positive is down
    }
    notches = std::min<long long>(notches, max_notches_per_scroll);
    return std::vector<double>(static_cast<std::size_t>(notches),
                               wheel_down ? core_delta_per_notch : -core_delta_per_notch);
}

}  // namespace trellin::platform::linux_shell
