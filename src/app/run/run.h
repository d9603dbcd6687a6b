#pragma once
// The program's entry and start-up.
#include "app/core/app.h"
#include "common/clock.h"
#include "common/result.h"
#include "common/runtime.h"
#include "platform/shell.h"

#include <filesystem>
#include <functional>

namespace trellin::app {

// The process entry's only call: starts logging, makes the desktop's shell and
// runs the application until Quit. Returns the exit status: 0 after Quit, 101
// when the shell cannot start.
int run();

// Runs the application on `shell`, with settings in `settings_dir`, on a run
// time of its own. Returns 0 after Quit, 101 when start-up fails.
int run_app(platform::Shell& shell, Clock& clock, std::filesystem::path settings_dir);

// The same on the caller's run time. Quit stops it; the caller destroys it
// (after ManualClock::drop_sleepers(), in tests).
// `prepare` sees the App before anything of it runs (tests hand in stand-ins there).
int run_app(platform::Shell& shell, Clock& clock, Runtime& runtime, std::filesystem::path settings_dir,
            const std::function<void(App&)>& prepare = {});

// The start-up hook, on the main thread: status item, scroll monitor, media
// keys, status menu, then the start-up task.
Result<> startup_hook(AppHandle app, const config::AppConfig& loaded);

}  // namespace trellin::app
