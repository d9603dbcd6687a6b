#pragma once
// The Linux desktop shell: a GLib main loop on the main thread, and everything
// the desktop sees on the session bus (tray item, menu, media player). The
// About window is a companion program; this process loads no GUI toolkit.
#include "platform/linux/about_window.h"
#include "platform/linux/bus_peer.h"
#include "platform/linux/dbus_menu.h"
#include "platform/linux/mpris.h"
#include "platform/linux/network_monitor.h"
#include "platform/linux/status_notifier_item.h"
#include "platform/shell.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

class GlibShell final : public Shell {
public:
    // Takes a reference to `bus`. Call on the thread that will run the loop:
    // that thread becomes the main thread.
    explicit GlibShell(GDBusConnection* bus);
    ~GlibShell() override;

    Result<> run(std::function<Result<>()> startup, std::function<void()> before_quit) override;
    void quit() override;
    bool is_main_thread() const override;
    bool post_to_main(std::function<void()> task) override;

    Result<> create_status_item(const std::string& id, const Image& image, bool template_image) override;
    bool has_status_item(const std::string& id) const override;
    Result<> set_status_image(const std::string& id, const Image& image) override;
    Result<> set_status_title(const std::string& id, const std::string& title) override;
    bool set_status_handlers(const std::string& id, StatusItemHandlers handlers) override;
    bool set_scroll_handler(const std::string& id, std::function<void(double delta_y)> scrolled) override;
    Result<> set_status_menu(const std::string& id, Menu menu) override;

    bool has_window(const std::string& label) const override;
    Result<> show_window(const std::string& label) override;
    Result<> focus_window(const std::string& label) override;
    Result<> hide_window(const std::string& label) override;
    void set_page_command_handler(
        std::function<bool(std::string_view command, std::string_view window)> handler) override;
    void set_window_close_handler(std::function<bool(std::string_view window)> handler) override;
    void set_network_change_handler(std::function<void()> changed) override;

    Result<> enable_launch_at_login() override;
    Result<> disable_launch_at_login() override;
    std::string facility_name(Facility facility) const override;

    bool remote_commands_available() const override { return true; }
    void register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) override;
    bool now_playing_available() const override { return true; }
    void publish_now_playing(const NowPlaying& info) override;
    void set_volume_handler(std::function<void(double volume)> handler) override;
    void set_play_mode_handlers(PlayModeHandlers handlers) override;

private:
    void quit_now();
    Mpris& mpris();
    Result<ItemIcon> item_icon(const Image& image, bool template_image) const;
    void on_watcher(const PeerProcess& panel);
    void on_scroll(const PeerProcess& host, const std::string& sender, int delta, const std::string& orientation);

    GDBusConnection* bus_;
    GMainLoop* loop_;
    std::atomic<bool> ended_{false};
    bool quitting_ = false;
    std::function<void()> before_quit_;

    std::string item_id_;
    bool template_image_ = true;
    Image image_;                                      // what the item shows now
    bool light_glyphs_ = false;                        // the panel draws the icon's own colours on a dark panel
    std::optional<std::filesystem::path> theme_path_;  // the folder of our themed icons
    std::unique_ptr<DbusMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    StatusItemHandlers handlers_;
    Menu menu_model_;  // as the core last set it
    std::function<void(double)> scrolled_;
    std::unique_ptr<BusPeers> peers_;  // which host sent a Scroll

    std::unique_ptr<AboutWindow> about_;
    std::unique_ptr<NetworkMonitor> network_;
    std::unique_ptr<Mpris> mpris_;
};

}  // namespace trellin::platform::linux_shell
