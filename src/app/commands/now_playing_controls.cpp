#include "app/commands/now_playing_controls.h"

#include "app/commands/playback_commands.h"
#include "log/log.h"

#include <algorithm>
#include <cmath>

namespace trellin::app {

void setup_now_playing(AppHandle app) {
    app->shell().set_volume_handler([app](double volume) {
        if (!std::isfinite(volume)) return;
        const auto wanted = static_cast<std::int32_t>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
        app->spawn([](AppHandle app, std::int32_t wanted) -> boost::asio::awaitable<void> {
            auto set = co_await handle_volume_change(app, wanted);
            if (!set) log::get(kLogTarget)->error("[media-keys] volume error: {}", set.error().message);
        }(app, wanted));
    });
}

}  // namespace trellin::app
