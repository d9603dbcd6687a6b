/*
 * Carries out the SOAP actions that read or change a coordinator's play mode, crossfade and sleep
 * timer. An action is matched by name and its arguments are checked before a setting changes; the
 * result is reply elements, a fault code, or nothing for an action not known here. The timer reads
 * no clock itself: callers pass the current time, and it keeps an absolute deadline until expire
 * or a new configure clears it.
 */
#include "sim/play_settings.h"

#include "sim/soap_envelope.h"
#include "sim/xml_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace trellin::sim {
namespace {

constexpr int kInvalidArgs = 402;
constexpr int kPlayModeNotSupported = 712;

PlayAction fault(int code) { return PlayAction{code, {}}; }

// "H:MM:SS" / "HH:MM:SS", hours 0 to 23.
std::optional<std::chrono::seconds> parse_clock_time(std::string_view text) {
    // Takes one piece per round: "1:30:00" gives 1, 30 and 0, so 5400 seconds. The first piece may
    // have one or two characters, the other two need exactly two.
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (piece.empty() || piece.size() > 2 || (i > 0 && piece.size() != 2)) return std::nullopt;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
        // Reading must reach the end of the piece, or "1x" would pass as 1.
        if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
        // A colon must follow the first two pieces and not the third, which refuses both "1:30"
        // and "1:30:00:00".
        if ((i + 1 < parts.size()) != (colon != std::string_view::npos)) return std::nullopt;
        text.remove_prefix(colon == std::string_view::npos ? text.size() : colon + 1);
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return std::chrono::seconds(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

}  // namespace

bool is_play_mode(std::string_view text) {
    static constexpr std::string_view kModes[] = {"NORMAL",     "SHUFFLE_NOREPEAT", "SHUFFLE",
                                                  "REPEAT_ALL", "REPEAT_ONE",       "SHUFFLE_REPEAT_ONE"};
    return std::ranges::find(kModes, text) != std::end(kModes);
}

bool SleepTimer::configure(std::string_view text, time_point now) {
    if (text.empty()) {
        deadline_.reset();
    } else {
        const auto duration = parse_clock_time(text);
        // Returns before the deadline and generation are touched, so bad text leaves a running
        // timer as it was.
        if (!duration) return false;
        // A zero length leaves no timer running, yet the generation below still grows, as it does
        // when "" cancels and nothing was running.
        deadline_ = duration->count() > 0 ? std::optional(now + *duration) : std::nullopt;
    }
    ++generation_;
    return true;
}

std::string SleepTimer::remaining(time_point now) const {
    if (!deadline_ || *deadline_ <= now) return "";
    // Rounding up keeps a running timer from showing 0:00:00: with 59.2 seconds left it says
    // "0:01:00".
    const auto left = std::chrono::ceil<std::chrono::seconds>(*deadline_ - now).count();
    char text[16];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(left / 3600),
                  static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    return text;
}

bool SleepTimer::expire(time_point now) {
    // A deadline equal to now has run out, in step with remaining, which is empty from that same
    // moment.
    if (!deadline_ || *deadline_ > now) return false;
    deadline_.reset();
    ++generation_;
    return true;
}

std::optional<PlayAction> play_settings_action(const SoapCall& call, PlaySettings& settings, const PlayContext& where) {
    const std::string_view action = call.action;
    PlayAction out;
    if (action == "GetTransportSettings") {
        append_element(out.out_args, "PlayMode", settings.play_mode);
        append_element(out.out_args, "RecQualityMode", "NOT_IMPLEMENTED");
    } else if (action == "GetCrossfadeMode") {
        append_element(out.out_args, "CrossfadeMode", settings.crossfade ? "1" : "0");
    } else if (action == "GetRemainingSleepTimerDuration") {
        append_element(out.out_args, "RemainingSleepTimerDuration", settings.sleep_timer.remaining(where.now));
        append_element(out.out_args, "CurrentSleepTimerGeneration", std::to_string(settings.sleep_timer.generation()));
    } else if (action == "ConfigureSleepTimer") {
        const std::string* duration = find_argument(call, "NewSleepTimerDuration");
        // A missing argument is a fault, while an empty one cancels the timer.
        if (!duration || !settings.sleep_timer.configure(*duration, where.now)) return fault(kInvalidArgs);
    } else if (action == "SetPlayMode" || action == "SetCrossfadeMode") {
        const bool play_mode = action == "SetPlayMode";
        const std::string* value = find_argument(call, play_mode ? "NewPlayMode" : "CrossfadeMode");
        if (!value) return fault(kInvalidArgs);
        // Tested before the value is looked at, so an unknown mode sent to a member gets 712, not
        // 402.
        if (!where.at_coordinator || !where.from_queue) return fault(kPlayModeNotSupported);
        if (play_mode) {
            if (!is_play_mode(*value)) return fault(kInvalidArgs);
            settings.play_mode = *value;
        } else if (*value == "1" || *value == "0") {
            settings.crossfade = *value == "1";
        } else {
            return fault(kInvalidArgs);
        }
    } else {
        return std::nullopt;
    }
    return out;
}

}  // namespace trellin::sim
