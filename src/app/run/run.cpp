/*
 * The shell and the clock live in this frame, so the references handed to run_app stay valid until
 * it returns.
 */
#include "app/run/run.h"

#include "config/settings.h"
#include "log/log.h"

#include <cstdio>

namespace trellin::app {

int run() {
    log::init_from_env();
    auto shell = platform::make_native_shell();
    if (!shell) {
        std::fprintf(stderr, "%s\n", shell.error().message.c_str());
        return 101;
    }
    SteadyClock clock;
    return run_app(**shell, clock, config::config_path());
}

}  // namespace trellin::app
