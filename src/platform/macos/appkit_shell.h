#pragma once
// The macOS menu-bar shell: NSApplication's run loop on the main thread, an
// NSStatusItem whose menu is built from the core's model at each right
// click, the About page in a WKWebView, media keys and Now Playing through
// MediaPlayer, launch at login through SMAppService.
#include "platform/shell.h"

#include <atomic>
#include <memory>
#include <optional>

namespace trellin::platform::macos {

class AppKitShell final : public Shell {
public:
    // Main thread.
    AppKitShell();
    ~AppKitShell() override;

    Result<> run(std::function<Result<>()> startup, std::function<void()> before_quit) override;
    void quit() override;
    bool is_main_thread() const override;
    bool post_to_main(std::function<void()> task) override;

    Result<> create_status_item(const std::string& id, const Image& image, bool template_image) override;
    bool has_status_item(const std::string& id) const override;
    Result<> set_status_image(const std::string& id, const Image& image) override;
    Result<> set_status_title(const std::string& id, const std::string& title) override;
    Result<> set_status_menu(const std::string& id, Menu menu) override;
    bool set_status_handlers(const std::string& id, StatusItemHandlers handlers) override;
    bool set_scroll_handler(const std::string& id, std::function<void(double delta_y)> scrolled) override;

    bool has_window(const std::string& label) const override;
    Result<> show_window(const std::string& label) override;
    Result<> focus_window(const std::string& label) override;
    Result<> hide_window(const std::string& label) override;
    void set_page_command_handler(
        std::function<bool(std::string_view command, std::string_view window)> handler) override;
    void set_window_close_handler(std::function<bool(std::string_view window)> handler) override;
    void set_network_change_handler(std::function<void()> changed) override;
    void set_login_item_change_handler(std::function<void()> changed) override;

    Result<> enable_launch_at_login() override;
    Result<> disable_launch_at_login() override;
    std::optional<LoginItemStatus> launch_at_login_status() const override;
    void open_login_item_settings() override;

    std::string facility_name(Facility facility) const override;

    bool remote_commands_available() const override { return true; }
    void register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) override;
    bool now_playing_available() const override { return true; }
    void publish_now_playing(const NowPlaying& info) override;
    void set_remote_commands_enabled(bool enabled) override;
    void set_play_mode_handlers(PlayModeHandlers handlers) override;

private:
    struct Parts;
    void open_menu();
    void stop_core();  // runs before_quit once, for Quit and for terminate:
    void quit_now();

    std::unique_ptr<Parts> parts_;  // the Objective-C side
    std::atomic<bool> ended_{false};
    bool quitting_ = false;
    std::function<void()> before_quit_;
};

}  // namespace trellin::platform::macos
