#include "app/commands/scroll_volume.h"

#include "app/commands/playback_commands.h"
#include "app/commands/volume_sender.h"
#include "app/core/live_state.h"
#include "app/core/target_list.h"
#include "app/core/view.h"
#include "app/model/targets.h"
#include "app/model/volume.h"
#include "app/view/tray.h"
#include "log/log.h"

#include <boost/asio/post.hpp>

#include <cmath>
#include <memory>

namespace trellin::app {
namespace {

// Far more steps than the volume range: the rest would only saturate.
constexpr double kMaxStepsAtOnce = 1000.0;

// Sends the volume once no later scroll step has superseded this one.
boost::asio::awaitable<void> send_scrolled_volume(AppHandle app, std::uint64_t generation) {
    co_await app->sleep(kScrollSendDelay);
    AppState& state = app->state();
    if (state.scroll_generation != generation) co_return;
    const std::int32_t volume = state.volume;
    if (auto target = get_active_target(*app)) {
        log::get(kLogTarget)->info("[scroll] setting volume to {}%", volume);
        auto sent = co_await send_volume(app, member_ips(*target), volume);
        if (!sent) log::get(kLogTarget)->error("[scroll] set volume error: {}", sent.error().message);
    }
    co_await refresh_title_after_hold(app);
}

}  // namespace

std::int32_t ScrollAccumulator::add(double delta_y, bool invert_scroll) {
    // A delta that is not a number (bad input from the desktop) is ignored.
    if (!std::isfinite(delta_y)) return 0;
    accumulated_ += invert_scroll ? delta_y : -delta_y;
    double steps = std::trunc(accumulated_ / kScrollPerStep);
    if (steps == 0.0) return 0;
    if (std::fabs(steps) > kMaxStepsAtOnce) {
        accumulated_ = 0.0;
        return static_cast<std::int32_t>(std::copysign(kMaxStepsAtOnce, steps));
    }
    accumulated_ -= steps * kScrollPerStep;
    return static_cast<std::int32_t>(steps);
}

void setup_scroll_volume(AppHandle app) {
    platform::Shell& shell = app->shell();
    if (!shell.has_status_item(kStatusItem)) return;
    // Shared, so that a shell that copies the handler keeps one accumulator.
    auto accumulator = std::make_shared<ScrollAccumulator>();
    bool installed = shell.set_scroll_handler(kStatusItem, [app, accumulator](double delta_y) {
        // Each notch goes to the core's strand, which owns the accumulator.
        boost::asio::post(app->core(), [app, accumulator, delta_y] {
            const bool invert = app->state().config.invert_scroll;
            if (std::int32_t steps = accumulator->add(delta_y, invert); steps != 0) apply_scroll_volume(app, steps);
        });
    });
    if (installed) {
        log::get(kLogTarget)->info("[scroll] {} installed", shell.facility_name(platform::Facility::scroll_monitor));
    }
}

void apply_scroll_volume(AppHandle app, std::int32_t steps) {
    AppState& state = app->state();
    if (state.volume < 0) return;  // unknown until a volume has been read
    const std::uint64_t generation = ++state.scroll_generation;
    store_own_volume(*app, clamp_volume(std::int64_t{state.volume} + steps));
    app->spawn(send_scrolled_volume(app, generation));
}

}  // namespace trellin::app
