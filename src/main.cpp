#include "app/run/command_line.h"
#include "app/run/run.h"
#include "log/log.h"

#if defined(__APPLE__)
#include "platform/macos/single_instance.h"
namespace instance = trellin::platform::macos;
#else
#include "platform/linux/single_instance.h"
namespace instance = trellin::platform::linux_shell;
#endif

int main(int argc, char** argv) {
    // Options first: --help and --version need no display and no session
    // bus, and must never reach a copy that is already running.
    if (auto status = trellin::app::handle_command_line(argc, argv)) return *status;
    trellin::log::init_from_env();
    // A second start hands over to the running copy and ends.
    if (instance::claim_single_instance() == instance::InstanceClaim::handed_over) return 0;
    return trellin::app::run();
}
