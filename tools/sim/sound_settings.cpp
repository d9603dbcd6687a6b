#include "sim/sound_settings.h"

namespace trellin::sim {
namespace {

// A setting of the player, or nullptr. On a newer player speech enhancement
// is SpeechEnhanceEnabled and DialogLevel is its intensity; on an older one
// DialogLevel is the switch and SpeechEnhanceEnabled does not exist.
int* setting(PlayerSetup& p, std::string_view type) {
    if (!p.ht_control) return nullptr;
    if (type == "NightMode") return &p.night_mode;
    if (type == "DialogLevel") return p.speech_enhance_switch ? &p.dialog_intensity : &p.speech_enhancement;
    if (type == "SpeechEnhanceEnabled") return p.speech_enhance_switch ? &p.speech_enhancement : nullptr;
    return nullptr;
}

bool in_range(const PlayerSetup& p, std::string_view type, long long value) {
    if (type == "DialogLevel" && p.speech_enhance_switch) return value >= 1 && value <= 4;
    return value == 0 || value == 1;
}

}  // namespace

std::optional<int> eq_value(const PlayerSetup& player, std::string_view type) {
    const int* value = setting(const_cast<PlayerSetup&>(player), type);
    if (!value) return std::nullopt;
    return *value;
}

bool set_eq_value(PlayerSetup& player, std::string_view type, long long value) {
    int* into = setting(player, type);
    if (!into || !in_range(player, type, value)) return false;
    *into = static_cast<int>(value);
    return true;
}

void append_eq_variables(std::string& last_change, const PlayerSetup& player) {
    for (std::string_view type : {"DialogLevel", "NightMode", "SpeechEnhanceEnabled"}) {
        if (auto value = eq_value(player, type)) {
            last_change += '<';
            last_change += type;
            last_change += " val=\"" + std::to_string(*value) + "\"/>";
        }
    }
}

}  // namespace trellin::sim
