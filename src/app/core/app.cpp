/*
 * Builds the application object and holds its settings update and strand check. A settings change
 * goes from a copy to the file, then into the state, then to the view.
 */
#include "app/core/app.h"
#include "app/core/view.h"

#include "log/log.h"
#include "sonos/soap.h"

namespace trellin::app {

// settings_dir_ is declared before settings_, so it is read from `settings` before that is moved
// away.
App::App(platform::Shell& shell, Clock& clock, Runtime& runtime, config::SettingsFile settings,
         const config::AppConfig& loaded)
    : shell_(shell),
      clock_(clock),
      settings_dir_(settings.dir()),
      runtime_(runtime),
      http_(sonos::kSoapClientOptions),
      state_(loaded),
      settings_(std::move(settings)) {}

boost::asio::awaitable<void> App::sleep(Clock::duration d) { co_await clock_.sleep(d); }

void App::update_settings(const std::function<void(config::AppConfig&)>& change) {
    config::AppConfig updated = state().config;
    change(updated);
    // No return here: the view and the running program follow the new value even if the disk does
    // not.
    if (auto saved = settings_.save(updated); !saved) {
        log::get(kLogTarget)
            ->warn("Could not save the settings to {}: {}", settings_.file().string(), saved.error().message);
    }
    state_.config = std::move(updated);
    refresh_view(*this);
}

void App::expect_on_core() const {
#ifdef TRELLIN_STRAND_CHECKS
    // Once the run time has stopped, its owner (the main thread, at Quit)
    // is the only one left.
    if (!runtime_.in_strand() && !runtime_.stopped()) fatal("the core's state was touched off the core's strand");
#endif
}

}  // namespace trellin::app
