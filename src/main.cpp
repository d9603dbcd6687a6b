#include "app/run/run.h"
#include "log/log.h"
#include "platform/linux/single_instance.h"

int main() {
    using trellin::platform::linux_shell::InstanceClaim;
    trellin::log::init_from_env();
    // A second start hands over to the running copy and ends.
    if (trellin::platform::linux_shell::claim_single_instance() == InstanceClaim::handed_over) return 0;
    return trellin::app::run();
}
