#include "platform/macos/appkit_shell.h"

#import <AppKit/AppKit.h>

#include "log/log.h"
#include "platform/macos/about_window.h"
#include "platform/macos/app_delegate.h"
#include "platform/macos/event_monitors.h"
#include "platform/macos/gnustep_compat.h"
#include "platform/macos/login_item.h"
#include "platform/macos/main_menu.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/media_center.h"
#include "platform/macos/menu_renderer.h"
#include "platform/macos/network_monitor.h"
#include "platform/macos/objc_memory.h"
#include "platform/macos/scroll_filter.h"
#include "platform/macos/single_instance.h"
#include "platform/macos/status_item.h"

#include <optional>
#include <utility>

namespace trellin::platform::macos {
namespace {

constexpr const char* about_label = "main";

// The status item's tooltip: the target's name, and what it plays.
std::string tooltip(const NowPlaying& info) {
    if (info.line.empty()) return info.target_name;
    if (info.target_name.empty()) return info.line;
    return info.target_name + "\n" + info.line;
}

}  // namespace

struct AppKitShell::Parts {
    std::string item_id;
    Strong<NSStatusItem> native_item;
    std::optional<StatusItem> item;
    StatusItemHandlers handlers;
    Menu menu_model;  // as the core last set it
    std::function<void()> login_item_changed;
    // The menu shown last and the target of its entries, kept until the next
    // opening replaces them (NSMenuItem does not retain its target).
    Strong<NSMenu> menu;
    Strong<TRMenuTarget> menu_target;
    std::optional<ScrollFilter> scroll;
    Strong<TRAppDelegate> delegate;
    Strong<TRMenuTarget> main_menu_target;

    std::shared_ptr<AboutHandlers> about_handlers = std::make_shared<AboutHandlers>();
    std::unique_ptr<AboutWindow> about;
    std::unique_ptr<NetworkMonitor> network;
    MediaCenter media;
};

AppKitShell::AppKitShell() : parts_(std::make_unique<Parts>()) {
    [NSApplication sharedApplication];
    // A menu-bar program: no Dock icon and no menu bar of its own (the
    // bundle's LSUIElement says the same before the first window appears).
    [NSApp setActivationPolicy:NSApplicationActivationPolicyAccessory];
    parts_->about = std::make_unique<AboutWindow>(parts_->about_handlers);
    set_show_request_handler([this] { parts_->about->show(); });

    parts_->delegate.reset(TR_AUTORELEASE([[TRAppDelegate alloc] initWithReopened:[this] { parts_->about->show(); }
        terminating:[this] { stop_core(); }]));
    [NSApp setDelegate:parts_->delegate.get()];
    MenuActions main_menu_actions;
    main_menu_actions.quit = [this] { quit(); };
    parts_->main_menu_target.reset(TR_AUTORELEASE([[TRMenuTarget alloc] initWithActions:std::move(main_menu_actions)]));
    [NSApp setMainMenu:make_main_menu(parts_->main_menu_target.get(), @selector(handleQuit:))];
}

AppKitShell::~AppKitShell() {
    ended_ = true;
    [NSApp setDelegate:nil];
    if (parts_->native_item) [[NSStatusBar systemStatusBar] removeStatusItem:parts_->native_item.get()];
}

Result<> AppKitShell::run(std::function<Result<>()> startup, std::function<void()> before_quit) {
    before_quit_ = std::move(before_quit);
    // The About window greets the user at every launch.
    parts_->about->show();
    if (startup) {
        if (auto started = startup(); !started) {
            parts_->about->hide();
            ended_ = true;
            return started;
        }
    }
    [NSApp run];
    ended_ = true;
    return {};
}

void AppKitShell::quit() {
    if (ended_) return;
    // Through the loop, so that the click that asked for it has ended first.
    post_to_main_loop([this] { quit_now(); });
}

void AppKitShell::stop_core() {
    // The core stops its run time and joins its workers here, before the
    // loop that they post to goes away.
    std::function<void()> before_quit = std::move(before_quit_);
    before_quit_ = nullptr;
    if (before_quit) before_quit();
}

void AppKitShell::quit_now() {
    if (quitting_) return;
    quitting_ = true;
    stop_core();
    parts_->about->hide();
    [NSApp stop:nil];
    // stop: takes effect once the loop has handled an event: send it one.
    NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                       location:NSMakePoint(0, 0)
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
    [NSApp postEvent:wake atStart:NO];
}

bool AppKitShell::is_main_thread() const { return on_main_thread(); }

bool AppKitShell::post_to_main(std::function<void()> task) {
    if (ended_) return false;
    if (is_main_thread()) {
        task();
        return true;
    }
    post_to_main_loop(std::move(task));
    return true;
}

// --- status item ------------------------------------------------------------------

Result<> AppKitShell::create_status_item(const std::string& item_id, const Image& image, bool template_image) {
    if (parts_->item) return fail("the status item already exists");
    NSStatusItem* native = [[NSStatusBar systemStatusBar] statusItemWithLength:NSVariableStatusItemLength];
    NSStatusBarButton* button = native ? [native button] : nil;
    if (button == nil) return fail("the menu bar has no room for a status item");
    parts_->native_item.reset(native);
    parts_->item.emplace(button, template_image);
    parts_->item_id = item_id;
    return parts_->item->set_image(image);
}

bool AppKitShell::has_status_item(const std::string& item_id) const {
    return parts_->item && item_id == parts_->item_id;
}

Result<> AppKitShell::set_status_image(const std::string& item_id, const Image& image) {
    if (!has_status_item(item_id)) return fail("no status item " + item_id);
    return parts_->item->set_image(image);
}

Result<> AppKitShell::set_status_title(const std::string& item_id, const std::string& title) {
    if (!has_status_item(item_id)) return fail("no status item " + item_id);
    parts_->item->set_title(title);
    return {};
}

Result<> AppKitShell::set_status_menu(const std::string& item_id, Menu menu) {
    if (!has_status_item(item_id)) return fail("no status item " + item_id);
    parts_->menu_model = std::move(menu);
    return {};
}

bool AppKitShell::set_status_handlers(const std::string& item_id, StatusItemHandlers handlers) {
    if (!has_status_item(item_id)) return false;
    parts_->handlers = std::move(handlers);
    parts_->item->set_click_handler([this](StatusClick click) {
        if (click == StatusClick::menu) {
            open_menu();
        } else if (parts_->handlers.left_click) {
            parts_->handlers.left_click();
        }
    });
    return true;
}

void AppKitShell::open_menu() {
    // The login item can change only in System Settings, which sends no
    // notice: each opening asks the core to read it again, for the next.
    if (parts_->login_item_changed) parts_->login_item_changed();
    MenuActions actions;
    actions.chosen = [this](const std::string& menu_item_id) {
        if (parts_->handlers.menu_event) parts_->handlers.menu_event(menu_item_id);
    };
    actions.quit = [this] { quit(); };
    TRMenuTarget* target = TR_AUTORELEASE([[TRMenuTarget alloc] initWithActions:std::move(actions)]);
    NSMenu* menu = render_menu(parts_->menu_model, target);
    parts_->menu_target.reset(target);
    parts_->menu.reset(menu);
    parts_->item->show_menu(parts_->native_item.get(), menu);
}

bool AppKitShell::set_scroll_handler(const std::string& item_id, std::function<void(double delta_y)> scrolled) {
    if (!has_status_item(item_id)) return false;
    // The window is asked again at each event: the menu bar may give the
    // button its window only once the loop runs, and another one later.
    if (std::optional<NSInteger> window = parts_->item->window_number()) {
        log::get("trellin")->info("[scroll] monitoring scroll on window #{}", static_cast<long>(*window));
    } else {
        log::get("trellin")->warn("[scroll] no window on status bar button");
    }
    parts_->scroll.emplace([this] { return parts_->item->window_number(); }, std::move(scrolled));
    monitor_scroll_wheel([this](NSEvent* event) {
        parts_->scroll->handle(event);
        return false;  // the scroll still reaches its window
    });
    return true;
}

// --- About window ---------------------------------------------------------------------

bool AppKitShell::has_window(const std::string& label) const { return label == about_label; }

Result<> AppKitShell::show_window(const std::string& label) {
    if (!has_window(label)) return fail("no window " + label);
    if (!post_to_main([this] { parts_->about->show(); })) return fail("the main loop has ended");
    return {};
}

Result<> AppKitShell::focus_window(const std::string& label) { return show_window(label); }

Result<> AppKitShell::hide_window(const std::string& label) {
    if (!has_window(label)) return fail("no window " + label);
    if (!post_to_main([this] { parts_->about->hide(); })) return fail("the main loop has ended");
    return {};
}

void AppKitShell::set_page_command_handler(
    std::function<bool(std::string_view command, std::string_view window)> handler) {
    parts_->about_handlers->page_command = std::move(handler);
}

void AppKitShell::set_window_close_handler(std::function<bool(std::string_view window)> handler) {
    parts_->about_handlers->close_requested = std::move(handler);
}

void AppKitShell::set_network_change_handler(std::function<void()> changed) {
    parts_->network = changed ? std::make_unique<NetworkMonitor>(std::move(changed)) : nullptr;
}

void AppKitShell::set_login_item_change_handler(std::function<void()> changed) {
    parts_->login_item_changed = std::move(changed);
}

// --- facilities ------------------------------------------------------------------------

Result<> AppKitShell::enable_launch_at_login() { return register_login_item(); }
Result<> AppKitShell::disable_launch_at_login() { return unregister_login_item(); }
std::optional<LoginItemStatus> AppKitShell::launch_at_login_status() const { return login_item_status(); }

void AppKitShell::open_login_item_settings() {
    post_to_main([] { macos::open_login_item_settings(); });
}

std::string AppKitShell::facility_name(Facility facility) const {
    // The menu opens from the button's own action, not from an event monitor.
    if (facility == Facility::menu_monitor) return "status item click action";
    return Shell::facility_name(facility);
}

// MediaPlayer's objects are used on the main thread only.
void AppKitShell::register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    post_to_main([this, command, handler = std::move(handler)]() mutable {
        parts_->media.register_command(command, std::move(handler));
    });
}

void AppKitShell::set_remote_commands_enabled(bool enabled) {
    post_to_main([this, enabled] { parts_->media.set_keys_enabled(enabled); });
}

void AppKitShell::set_play_mode_handlers(PlayModeHandlers handlers) {
    post_to_main([this, handlers = std::move(handlers)]() mutable {
        parts_->media.set_play_mode_handlers(std::move(handlers));
    });
}

void AppKitShell::publish_now_playing(const NowPlaying& info) {
    post_to_main([this, info] {
        parts_->media.publish(info);
        if (parts_->item) parts_->item->set_tooltip(tooltip(info));
    });
}

}  // namespace trellin::platform::macos

namespace trellin::platform {

Result<std::unique_ptr<Shell>> make_native_shell() {
    return std::unique_ptr<Shell>(std::make_unique<macos::AppKitShell>());
}

}  // namespace trellin::platform
