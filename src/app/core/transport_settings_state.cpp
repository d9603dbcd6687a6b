#include "app/core/transport_settings_state.h"

#include "app/core/view.h"
#include "app/model/transport_settings.h"

#include <utility>

namespace trellin::app {
namespace {

bool current(App& app, TargetStamp stamp) { return stamp == current_stamp(app); }

// Repaints the menu each time the minutes left change, until the timer runs
// out, the target changes or a newer reading starts its own countdown.
boost::asio::awaitable<void> count_down(AppHandle app, TargetStamp stamp, std::uint64_t countdown) {
    auto mine = [&] {
        const TransportSettings& settings = app->state().transport_settings;
        return current(*app, stamp) && settings.countdown == countdown && settings.sleep_timer;
    };
    while (mine()) {
        const auto wait = until_minutes_left_change(*app->state().transport_settings.sleep_timer, app->clock().now());
        if (!wait) co_return;
        co_await app->sleep(*wait);
        if (!mine()) co_return;
        refresh_view(*app);
    }
}

template <class T>
bool replace(App& app, TargetStamp stamp, T& field, T value) {
    if (!current(app, stamp) || field == value) return false;
    field = std::move(value);
    refresh_view(app);
    return true;
}

}  // namespace

void forget_transport_settings(App& app) {
    TransportSettings& settings = app.state().transport_settings;
    // The countdown's number goes on, so that no countdown begun before takes a new one for its own.
    settings = TransportSettings{.countdown = settings.countdown};
}

void store_sleep_timer(AppHandle app, TargetStamp stamp, const sonos::SleepTimer& timer, Clock::time_point asked) {
    if (!current(*app, stamp)) return;
    TransportSettings& settings = app->state().transport_settings;
    settings.sleep_timer = SleepTimerReading{timer.remaining, asked, timer.generation};
    ++settings.countdown;
    refresh_view(*app);
    if (timer.remaining) app->spawn(count_down(app, stamp, settings.countdown));
}

bool store_play_mode(App& app, TargetStamp stamp, sonos::PlayMode mode) {
    return replace(app, stamp, app.state().transport_settings.play_mode, std::optional(mode));
}

bool store_crossfade(App& app, TargetStamp stamp, bool crossfade) {
    return replace(app, stamp, app.state().transport_settings.crossfade, std::optional(crossfade));
}

bool store_plays_from_queue(App& app, TargetStamp stamp, bool from_queue) {
    return replace(app, stamp, app.state().transport_settings.plays_from_queue, from_queue);
}

}  // namespace trellin::app
