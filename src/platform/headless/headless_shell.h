#pragma once
// A window shell in memory, for tests. run() is a plain task-queue loop on the
// calling thread; every call the core makes is recorded; a test plays the
// user from its own thread (left click, open the menu, choose an entry,
// scroll, press a media key, close the window) and reads what the core
// showed (icon, title, Now Playing, window, launch at login, opened URLs).
#include "platform/shell.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trellin::platform {

class HeadlessShell final : public Shell {
public:
    HeadlessShell();
    ~HeadlessShell() override;

    // --- Shell ---------------------------------------------------------------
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

    Result<> enable_launch_at_login() override;
    Result<> disable_launch_at_login() override;
    std::optional<LoginItemStatus> launch_at_login_status() const override;
    void open_login_item_settings() override;
    void set_remote_commands_enabled(bool enabled) override;

    bool remote_commands_available() const override;
    void register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) override;
    bool now_playing_available() const override;
    void publish_now_playing(const NowPlaying& info) override;
    void set_volume_handler(std::function<void(double volume)> handler) override;
    void set_play_mode_handlers(PlayModeHandlers handlers) override;
    void set_network_change_handler(std::function<void()> changed) override;
    void set_login_item_change_handler(std::function<void()> changed) override;

    // --- set-up before run() --------------------------------------------------
    void fail_status_item(bool fail);  // create_status_item fails
    void set_remote_commands_available(bool available);
    void fail_launch_at_login(bool fail);  // enable and disable fail
    // A desktop that keeps its own record of Launch at Login, in this state
    // (nullopt, as at first: none). Once the loop runs, the change handler
    // hears of it on the main thread before this returns.
    void set_login_item_status(std::optional<LoginItemStatus> status);

    // --- the user, from a test thread (each waits until the main thread is done)
    // Waits until the start-up hook has run and the loop dispatches.
    bool wait_until_running(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Runs f on the main thread and waits for it. False when the loop is gone.
    bool run_on_main(const std::function<void()>& f);
    void left_click();
    // Opens the menu on the main thread: the one last set.
    Menu open_menu();
    // Chooses an enabled action entry of the last opened menu; any other id
    // does nothing and gives false.
    bool choose(const std::string& id);
    // Chooses the Quit entry of the last opened menu.
    bool choose_quit();
    // False when no scroll handler is installed.
    bool scroll(double delta_y);
    // command_failed when nothing is registered for the command.
    CommandStatus press(RemoteCommand command);
    // A media client sets the volume (0.0 to 1.0); false when no handler.
    bool set_volume(double volume);
    // A media client sets shuffle or the loop status; false when no handler.
    bool set_shuffle(bool shuffle);
    bool set_loop_status(LoopStatus loop);
    // The machine's network changed (an address came or went); false when
    // no handler.
    bool network_changes();
    // The close button: true when the close was vetoed.
    bool close_window(const std::string& label);
    // The page invokes a command: false when the core does not know it.
    bool invoke_page_command(const std::string& name, const std::string& window = "main");

    // --- what the core asked for ------------------------------------------------
    std::optional<Image> image(const std::string& id = "main") const;
    std::string title(const std::string& id = "main") const;
    std::optional<NowPlaying> now_playing() const;
    bool window_shown(const std::string& label = "main") const;
    bool launch_at_login() const;
    bool running() const;   // the loop dispatches
    bool finished() const;  // the loop has ended
    // Every call, in order, as "name" or "name argument".
    std::vector<std::string> calls() const;
    // Calls whose text starts with `prefix`.
    std::size_t count(std::string_view prefix) const;

private:
    struct StatusItem {
        Image image;
        bool template_image = false;
        std::string title;
        Menu menu;
        StatusItemHandlers handlers;
        std::function<void(double)> scrolled;
    };
    struct Window {
        bool shown = true;
        bool focused = false;
    };

    void record(std::string call);  // mutex_ held
    // Input from a test thread, handled as a desktop delivers it: on the main
    // thread, by the handler `pick` reads under the lock (after recording
    // `call`, unless empty). False when no handler is set.
    template <class Pick, class... Args>
    bool deliver(const char* call, Pick pick, const Args&... args);
    static const MenuEntry* find_entry(const Menu& menu, const std::string& id);
    static bool has_quit(const Menu& menu);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::optional<std::thread::id> main_thread_;
    bool running_ = false;
    bool quit_requested_ = false;
    bool finished_ = false;

    std::map<std::string, StatusItem, std::less<>> items_;
    std::map<std::string, Window, std::less<>> windows_;
    std::function<bool(std::string_view, std::string_view)> page_command_handler_;
    std::function<bool(std::string_view)> close_handler_;
    std::map<RemoteCommand, std::function<CommandStatus()>> remote_commands_;
    std::optional<NowPlaying> now_playing_;
    std::function<void(double)> volume_handler_;
    PlayModeHandlers play_mode_handlers_;
    std::function<void()> network_change_handler_;
    std::function<void()> login_item_change_handler_;
    bool launch_at_login_ = false;
    std::vector<std::string> calls_;
    Menu last_menu_;

    bool fail_status_item_ = false;
    bool remote_commands_available_ = true;
    bool fail_launch_at_login_ = false;
    std::optional<LoginItemStatus> login_item_status_;
};

}  // namespace trellin::platform
