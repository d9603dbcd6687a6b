/*
 * Passes requests from the desktop's media controls on to the command coroutines. Each shell
 * callback only converts its argument and spawns a task; the task awaits the command and logs a
 * failure, because no caller is left to receive it.
 */
#include "app/commands/now_playing_controls.h"

#include "app/commands/play_modes.h"
#include "app/commands/playback_commands.h"
#include "app/model/transport_settings.h"
#include "app/view/now_playing_modes.h"
#include "log/log.h"

#include <algorithm>
#include <cmath>

namespace trellin::app {

void setup_now_playing(AppHandle app) {
    app->shell().set_volume_handler([app](double volume) {
        // Checked before the conversion because clamp lets NaN through and lround has no usable
        // result for it. A finite 0.426 becomes 43, and 1.7 becomes 100.
        if (!std::isfinite(volume)) return;
        const auto wanted = static_cast<std::int32_t>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
        // The values are parameters, not captures: the coroutine frame keeps its parameters, while
        // the closure object is gone once this statement ends.
        app->spawn([](AppHandle app, std::int32_t wanted) -> boost::asio::awaitable<void> {
            auto set = co_await handle_volume_change(app, wanted);
            if (!set) log::get(kLogTarget)->error("[media-keys] volume error: {}", set.error().message);
        }(app, wanted));
    });
    // Shuffle and the loop status go through the Play Mode submenu's commands.
    auto change = [app](MenuCommand command) {
        app->spawn([](AppHandle app, MenuCommand command) -> boost::asio::awaitable<void> {
            auto set = co_await handle_play_mode(app, std::move(command));
            if (!set) log::get(kLogTarget)->error("[media-keys] play mode error: {}", set.error().message);
        }(app, std::move(command)));
    };
    platform::PlayModeHandlers handlers;
    handlers.shuffle = [change](bool shuffle) { change({MenuCommand::Kind::shuffle, shuffle ? "on" : "off"}); };
    handlers.loop = [change](platform::LoopStatus loop) {
        change({MenuCommand::Kind::repeat, std::string(repeat_argument(repeat_for(loop)))});
    };
    app->shell().set_play_mode_handlers(std::move(handlers));
}

}  // namespace trellin::app
