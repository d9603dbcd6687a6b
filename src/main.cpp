#include "app/run/run.h"
#include "log/log.h"

#if defined(__APPLE__)
#include "platform/macos/single_instance.h"
namespace instance = trellin::platform::macos;
#else
#include "platform/linux/single_instance.h"
namespace instance = trellin::platform::linux_shell;
#endif

int main() {
    trellin::log::init_from_env();
    // A second start hands over to the running copy and ends.
    if (instance::claim_single_instance() == instance::InstanceClaim::handed_over) return 0;
    return trellin::app::run();
}
