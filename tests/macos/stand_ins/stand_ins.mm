// The six Apple-only files' interfaces, recording instead of calling Apple's
// frameworks.
#include "macos/stand_ins/stand_ins.h"

#include "platform/macos/about_window.h"
#include "platform/macos/event_monitors.h"
#include "platform/macos/login_item.h"
#include "platform/macos/media_center.h"
#include "platform/macos/network_monitor.h"
#include "platform/macos/single_instance.h"

#include <utility>

namespace trellin::platform::macos {

namespace stand_in {
Record& record() {
    static Record state;
    return state;
}
}  // namespace stand_in

struct AboutWindow::Impl {};
AboutWindow::AboutWindow(std::shared_ptr<const AboutHandlers>) : impl_(std::make_unique<Impl>()) {}
AboutWindow::~AboutWindow() = default;
void AboutWindow::show() { ++stand_in::record().about_shown; }
void AboutWindow::hide() { ++stand_in::record().about_hidden; }

InstanceClaim claim_single_instance() { return InstanceClaim::first; }
void set_show_request_handler(std::function<void()> handler) { stand_in::record().show_request = std::move(handler); }

void monitor_scroll_wheel(std::function<bool(NSEvent*)> handler) {
    stand_in::record().scroll_monitor = std::move(handler);
}

Result<> register_login_item() { return {}; }
Result<> unregister_login_item() { return {}; }
LoginItemStatus login_item_status() { return LoginItemStatus::not_registered; }
void open_login_item_settings() {}

struct MediaCenter::Impl {};
MediaCenter::MediaCenter() : impl_(std::make_unique<Impl>()) {}
MediaCenter::~MediaCenter() = default;
void MediaCenter::register_command(RemoteCommand command, std::function<CommandStatus()>) {
    stand_in::record().commands.push_back(command);
}
void MediaCenter::set_play_mode_handlers(PlayModeHandlers handlers) {
    stand_in::record().play_mode_handlers = std::move(handlers);
}
void MediaCenter::set_keys_enabled(bool enabled) { stand_in::record().keys_enabled.push_back(enabled); }
void MediaCenter::publish(const NowPlaying& info) {
    if (![NSThread isMainThread]) stand_in::record().published_on_main_thread = false;
    stand_in::record().published.push_back(info);
}

struct NetworkMonitor::Impl {};
NetworkMonitor::NetworkMonitor(std::function<void()>) : impl_(std::make_unique<Impl>()) {}
NetworkMonitor::~NetworkMonitor() = default;

}  // namespace trellin::platform::macos
