/*
 * Builds the app object around its shell, clock and runtime, and changes settings in one order:
 * save, publish in memory, redraw.
 */
#include "app/app.h"
#include "app/view.h"

#include "log/log.h"
#include "sonos/soap.h"

#include <cstdio>
#include <cstdlib>

namespace trellin::app {

App::App(platform::Shell& shell, Clock& clock, Runtime& runtime, config::SettingsFile settings,
         const config::AppConfig& loaded)
    : shell_(shell),
      clock_(clock),
      settings_dir_(settings.dir()),
      runtime_(runtime),
      http_(sonos::kSoapClientOptions),
      state_(loaded),
      settings_(LockRank::settings_update, std::move(settings)) {}

boost::asio::awaitable<void> App::sleep(Clock::duration d) {
    // A lock held across the suspension would stay held while other work runs.
    locks::expect_none_held("sleep");
    co_await clock_.sleep(d);
}

void App::update_settings(const std::function<void(config::AppConfig&)>& change) {
    // Held from the copy to the set, so that two updates cannot start from the same config and
    // lose one change.
    auto file = settings_.lock();
    config::AppConfig updated = state_.config.copy();
    change(updated);
    if (auto saved = file->save(updated); !saved) {
        log::get(kLogTarget)->warn("Could not save the settings to {}: {}", file->file().string(),
                                   saved.error().message);
    }
    // Reached after a failed save too: the change still holds in memory.
    state_.config.set(std::move(updated));
    file.release();  // the view takes other locks, one at a time
    refresh_view(*this);
}

void fatal(std::string_view message) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace trellin::app
