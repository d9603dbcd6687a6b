#include "platform/macos/network_monitor.h"

#include <Network/Network.h>
#include <dispatch/dispatch.h>

#include <memory>
#include <utility>

namespace trellin::platform::macos {

struct NetworkMonitor::Impl {
    nw_path_monitor_t monitor = nullptr;
};

NetworkMonitor::NetworkMonitor(std::function<void()> changed) : impl_(std::make_unique<Impl>()) {
    impl_->monitor = nw_path_monitor_create();
    auto handler = std::make_shared<std::function<void()>>(std::move(changed));
    auto first = std::make_shared<bool>(true);
    nw_path_monitor_set_queue(impl_->monitor, dispatch_get_main_queue());
    nw_path_monitor_set_update_handler(impl_->monitor, ^(nw_path_t) {
      if (*first) {
          *first = false;
          return;
      }
      (*handler)();
    });
    nw_path_monitor_start(impl_->monitor);
}

NetworkMonitor::~NetworkMonitor() {
    if (impl_->monitor) nw_path_monitor_cancel(impl_->monitor);
}

}  // namespace trellin::platform::macos
