#pragma once
// A coordinator's play modes and sleep timer, as the players keep them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::sim {

// NORMAL, SHUFFLE_NOREPEAT, SHUFFLE, REPEAT_ALL, REPEAT_ONE, SHUFFLE_REPEAT_ONE.
bool is_play_mode(std::string_view text);

// A sleep timer counting down on the household's clock. Its generation
// grows each time it is set, cancelled or runs out.
class SleepTimer {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // "H:MM:SS" or "HH:MM:SS" up to 23:59:59 starts it ("00:00:00" does not),
    // "" cancels it; false for any other text, and nothing changes.
    bool configure(std::string_view text, time_point now);
    // What GetRemainingSleepTimerDuration says: "H:MM:SS", whole seconds
    // rounded up; "" while none runs.
    std::string remaining(time_point now) const;
    std::optional<time_point> deadline() const { return deadline_; }
    std::uint32_t generation() const { return generation_; }
    // True once, when the timer has run out by `now`.
    bool expire(time_point now);

private:
    std::optional<time_point> deadline_;
    std::uint32_t generation_ = 0;
};

struct PlaySettings {
    std::string play_mode = "NORMAL";
    bool crossfade = false;
    SleepTimer sleep_timer;
};

struct SoapCall;

// Where an action arrived: at the group's coordinator or a member, and
// whether the group plays from its queue.
struct PlayContext {
    bool at_coordinator = true;
    bool from_queue = true;
    SleepTimer::time_point now;
};

struct PlayAction {
    int fault = 0;
    std::string out_args;  // ready to insert
};

// SetPlayMode, GetTransportSettings, SetCrossfadeMode, GetCrossfadeMode,
// ConfigureSleepTimer and GetRemainingSleepTimerDuration on the coordinator's
// settings; nothing for any other action. Setting a play mode or crossfade
// off the queue or at a member is fault 712.
std::optional<PlayAction> play_settings_action(const SoapCall& call, PlaySettings& settings, const PlayContext& where);

}  // namespace trellin::sim
