/*
 * Simulates a desktop shell in memory with a task queue, tables of status items and windows, and a
 * log of calls. The thread that enters run() becomes the main thread; simulated input is posted
 * there, copies the stored handler under the lock and calls it after unlocking, while the test
 * thread waits. One non-recursive mutex guards the shared state, so handlers, tasks and the
 * start-up hook run with it released and may call the shell again. Order matters: a menu has to be
 * opened before one of its entries can be chosen.
 */
#include "platform/headless/headless_shell.h"

#include <future>
#include <memory>
#include <utility>

namespace trellin::platform {
namespace {

std::string_view command_name(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::play: return "play";
    case RemoteCommand::pause: return "pause";
    case RemoteCommand::toggle_play_pause: return "toggle_play_pause";
    case RemoteCommand::next_track: return "next_track";
    case RemoteCommand::previous_track: return "previous_track";
    }
    // Reached when the value matches no enumerator, which an enum can hold after a cast.
    return "?";
}

}  // namespace

HeadlessShell::HeadlessShell() = default;
HeadlessShell::~HeadlessShell() = default;

// Takes no lock itself: the callers hold mutex_, and locking it a second time on the same thread
// would be undefined.
void HeadlessShell::record(std::string call) { calls_.push_back(std::move(call)); }

// --- event loop ---------------------------------------------------------------

Result<> HeadlessShell::run(std::function<Result<>()> startup, std::function<void()> before_quit) {
    {
        std::lock_guard lock(mutex_);
        // Set before the start-up hook runs, so that work the hook posts from this thread is
        // recognised as main-thread work and runs at once.
        main_thread_ = std::this_thread::get_id();
        // The main window exists from here on, already shown and focused; before run() a lookup of
        // "main" fails.
        windows_["main"] = Window{.shown = true, .focused = true};
        record("run");
    }
    // Called without the lock, since the hook may create status items and install handlers, which
    // lock mutex_ themselves. On failure the loop never starts, before_quit is not called and no
    // "quit" is recorded.
    if (auto started = startup(); !started) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        tasks_.clear();
        // Wakes wait_until_running, which then gives up at once instead of waiting out its limit.
        changed_.notify_all();
        return started;
    }
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        changed_.notify_all();
    }
    for (;;) {
        // Declared inside the loop so that the task and whatever it captured are destroyed after
        // each round, with the lock released.
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // The predicate is checked before sleeping, so a task or a quit that came during
            // start-up is not missed.
            changed_.wait(lock, [&] { return quit_requested_ || !tasks_.empty(); });
            // Quit wins over queued work: with three tasks waiting and quit requested, none of the
            // three runs.
            if (quit_requested_) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    // Runs while running_ is still true and finished_ still false, so the hook can use the shell,
    // and what it posts from this thread runs directly.
    if (before_quit) before_quit();
    std::deque<std::function<void()>> abandoned;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        finished_ = true;
        // Swapped out in the same locked section that sets finished_. A later post_to_main sees
        // the flag and returns false, so nothing can enter the queue after the swap.
        abandoned.swap(tasks_);
        record("quit");
        changed_.notify_all();
    }
    return {};  // abandoned tasks are destroyed here, outside the lock
}

void HeadlessShell::quit() {
    std::lock_guard lock(mutex_);
    // Leaves a flag and returns; the loop sees it once the current task is done. Requested during
    // start-up, it ends the loop before the first task.
    quit_requested_ = true;
    changed_.notify_all();
}

bool HeadlessShell::is_main_thread() const {
    std::lock_guard lock(mutex_);
    // Before run() main_thread_ is empty, and an empty optional equals no thread id, so the answer
    // is false on every thread.
    return main_thread_ == std::this_thread::get_id();
}

bool HeadlessShell::post_to_main(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Tested before the thread comparison, so after the loop has ended even the main thread is
        // refused and the task does not run.
        if (finished_) return false;
        // Also true before run(), when main_thread_ is empty: such tasks queue up and run after a
        // successful start-up.
        if (main_thread_ != std::this_thread::get_id()) {
            tasks_.push_back(std::move(task));
            changed_.notify_all();
            return true;
        }
    }
    // Already on the main thread: the task runs before this returns, ahead of anything queued. The
    // lock is released first, because the task may call the shell.
    task();
    return true;
}

// --- status item ----------------------------------------------------------------

Result<> HeadlessShell::create_status_item(const std::string& id, const Image& image, bool template_image) {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so a test can count failed attempts too.
    record("create_status_item " + id);
    if (fail_status_item_) return fail("the status item could not be created");
    // Assigns a whole new item: creating an id a second time also drops its title, menu and
    // handlers.
    items_[id] = StatusItem{.image = image, .template_image = template_image};
    return {};
}

bool HeadlessShell::has_status_item(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return items_.contains(id);
}

Result<> HeadlessShell::set_status_image(const std::string& id, const Image& image) {
    std::lock_guard lock(mutex_);
    record("set_status_image " + id);
    auto it = items_.find(id);
    if (it == items_.end()) return fail("no status item " + id);
    it->second.image = image;
    return {};
}

Result<> HeadlessShell::set_status_title(const std::string& id, const std::string& title) {
    std::lock_guard lock(mutex_);
    // Logs the new title, not the id, so a test can look for the text that was shown. An unknown
    // id is logged as well, and then fails.
    record("set_status_title " + title);
    auto it = items_.find(id);
    if (it == items_.end()) return fail("no status item " + id);
    it->second.title = title;
    return {};
}

Result<> HeadlessShell::set_status_menu(const std::string& id, Menu menu) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return fail("no status item " + id);
    // Replaces the menu for the next open_menu(). A menu already opened is a separate copy in
    // last_menu_ and stays as it was.
    it->second.menu = std::move(menu);
    return {};
}

bool HeadlessShell::set_status_handlers(const std::string& id, StatusItemHandlers handlers) {
    std::lock_guard lock(mutex_);
    record("set_status_handlers " + id);
    auto it = items_.find(id);
    if (it == items_.end()) return false;
    it->second.handlers = std::move(handlers);
    return true;
}

bool HeadlessShell::set_scroll_handler(const std::string& id, std::function<void(double)> scrolled) {
    std::lock_guard lock(mutex_);
    record("set_scroll_handler " + id);
    auto it = items_.find(id);
    if (it == items_.end()) return false;
    it->second.scrolled = std::move(scrolled);
    return true;
}

// --- About window ---------------------------------------------------------------

bool HeadlessShell::has_window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return windows_.contains(label);
}

Result<> HeadlessShell::show_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    record("show_window " + label);
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no window " + label);
    it->second.shown = true;
    return {};
}

Result<> HeadlessShell::focus_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    record("focus_window " + label);
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no window " + label);
    it->second.focused = true;
    return {};
}

Result<> HeadlessShell::hide_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    record("hide_window " + label);
    auto it = windows_.find(label);
    if (it == windows_.end()) return fail("no window " + label);
    // Hiding keeps the window in the table, so it can be shown again; an unvetoed close_window()
    // removes it.
    it->second.shown = false;
    it->second.focused = false;
    return {};
}

void HeadlessShell::set_page_command_handler(std::function<bool(std::string_view, std::string_view)> handler) {
    std::lock_guard lock(mutex_);
    page_command_handler_ = std::move(handler);
}

void HeadlessShell::set_window_close_handler(std::function<bool(std::string_view)> handler) {
    std::lock_guard lock(mutex_);
    close_handler_ = std::move(handler);
}

// --- facilities -------------------------------------------------------------------

Result<> HeadlessShell::enable_launch_at_login() {
    std::lock_guard lock(mutex_);
    record("enable_launch_at_login");
    // The failure leaves launch_at_login_ at its previous value, as a failed write would.
    if (fail_launch_at_login_) return fail("autostart entry could not be written");
    launch_at_login_ = true;
    return {};
}

Result<> HeadlessShell::disable_launch_at_login() {
    std::lock_guard lock(mutex_);
    record("disable_launch_at_login");
    if (fail_launch_at_login_) return fail("autostart entry could not be removed");
    launch_at_login_ = false;
    return {};
}

std::optional<LoginItemStatus> HeadlessShell::launch_at_login_status() const {
    std::lock_guard lock(mutex_);
    // Independent of launch_at_login_: enabling or disabling does not change this status, which
    // comes from set_login_item_status() alone.
    return login_item_status_;
}

void HeadlessShell::open_login_item_settings() {
    std::lock_guard lock(mutex_);
    record("open_login_item_settings");
}

// --- media keys and Now Playing ----------------------------------------------------

void HeadlessShell::set_remote_commands_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    // Logs the switch and changes no state; press() still reaches a registered handler after
    // "off".
    record(std::string("set_remote_commands_enabled ") + (enabled ? "on" : "off"));
}

bool HeadlessShell::remote_commands_available() const {
    std::lock_guard lock(mutex_);
    return remote_commands_available_;
}

void HeadlessShell::register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    std::lock_guard lock(mutex_);
    record("register_remote_command " + std::string(command_name(command)));
    // A second registration for the same command replaces the first handler.
    remote_commands_[command] = std::move(handler);
}

bool HeadlessShell::now_playing_available() const { return true; }

void HeadlessShell::publish_now_playing(const NowPlaying& info) {
    std::lock_guard lock(mutex_);
    record("publish_now_playing");
    // Keeps the latest value; earlier ones survive just as entries in the call log.
    now_playing_ = info;
}

void HeadlessShell::set_volume_handler(std::function<void(double volume)> handler) {
    std::lock_guard lock(mutex_);
    record("set_volume_handler");
    volume_handler_ = std::move(handler);
}

void HeadlessShell::set_play_mode_handlers(PlayModeHandlers handlers) {
    std::lock_guard lock(mutex_);
    record("set_play_mode_handlers");
    play_mode_handlers_ = std::move(handlers);
}

void HeadlessShell::set_network_change_handler(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    record("set_network_change_handler");
    network_change_handler_ = std::move(changed);
}

// --- set-up -------------------------------------------------------------------------

void HeadlessShell::fail_status_item(bool fail) {
    std::lock_guard lock(mutex_);
    fail_status_item_ = fail;
}

void HeadlessShell::set_remote_commands_available(bool available) {
    std::lock_guard lock(mutex_);
    remote_commands_available_ = available;
}

void HeadlessShell::fail_launch_at_login(bool fail) {
    std::lock_guard lock(mutex_);
    fail_launch_at_login_ = fail;
}

void HeadlessShell::set_login_item_status(std::optional<LoginItemStatus> status) {
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        login_item_status_ = status;
        // Read in the same locked section that stores the status. Before the loop runs, the value
        // is simply kept for the core to query and no handler is called.
        running = running_;
    }
    if (!running) return;
    run_on_main([&] {
        std::function<void()> handler;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called without it, because the handler may well ask for
            // launch_at_login_status(), which locks mutex_ again.
            handler = login_item_change_handler_;
        }
        if (handler) handler();
    });
}

void HeadlessShell::set_login_item_change_handler(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    login_item_change_handler_ = std::move(changed);
}

// --- the user -----------------------------------------------------------------------

bool HeadlessShell::wait_until_running(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // finished_ ends the wait early after a failed start-up or a quit, but the result also needs
    // running_, so both of those give false, as a timeout does.
    return changed_.wait_for(lock, limit, [&] { return running_ || finished_; }) && running_;
}

// The callers' lambdas capture locals by reference, which works because this waits for the task to
// finish. On the main thread itself post_to_main runs the task directly, so the future is ready
// before get() and the thread does not wait for itself.
bool HeadlessShell::run_on_main(const std::function<void()>& f) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (!post_to_main([f, done] {
            f();
            done->set_value();
        })) {
        return false;
    }
    // A task abandoned at quit breaks the promise.
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void HeadlessShell::left_click() {
    std::function<void()> clicked;
    run_on_main([&] {
        {
            std::lock_guard lock(mutex_);
            record("left_click");
            // The handler is looked up when the click is handled, not when it is posted, so
            // handlers changed by an earlier queued task are respected.
            if (auto it = items_.find("main"); it != items_.end()) clicked = it->second.handlers.left_click;
        }
        if (clicked) clicked();
    });
}

Menu HeadlessShell::open_menu() {
    Menu menu;
    run_on_main([&] {
        std::lock_guard lock(mutex_);
        record("open_menu");
        if (auto it = items_.find("main"); it != items_.end()) menu = it->second.menu;
        // Remembers what the user sees, as the basis for choose() and choose_quit(). Without a
        // "main" item the menu is empty, and nothing can be chosen afterwards.
        last_menu_ = menu;
    });
    return menu;
}

// Searches depth first and returns the first match. The pointer leads into the given menu, so it
// is valid only while that menu is unchanged; choose() uses it under the lock for this reason.
const MenuEntry* HeadlessShell::find_entry(const Menu& menu, const std::string& id) {
    for (const auto& entry : menu) {
        if (entry.has_id() && entry.id == id) return &entry;
        if (entry.kind == MenuEntry::Kind::submenu) {
            if (const MenuEntry* found = find_entry(entry.children, id)) return found;
        }
    }
    return nullptr;
}

bool HeadlessShell::has_quit(const Menu& menu) {
    for (const auto& entry : menu) {
        if (entry.kind == MenuEntry::Kind::quit) return true;
        if (entry.kind == MenuEntry::Kind::submenu && has_quit(entry.children)) return true;
    }
    return false;
}

bool HeadlessShell::choose(const std::string& id) {
    bool delivered = false;
    run_on_main([&] {
        std::function<void(std::string)> chosen;
        {
            std::lock_guard lock(mutex_);
            // Looks in the opened copy, not in the item's current menu: an entry the core has
            // since removed can still be chosen, as from a menu left open on screen. Before the
            // first open_menu() the copy is empty.
            const MenuEntry* entry = find_entry(last_menu_, id);
            // Leaves the lambda, not choose(): delivered stays false and nothing is recorded.
            if (!entry || !entry->enabled) return;
            record("choose " + id);
            if (auto it = items_.find("main"); it != items_.end()) chosen = it->second.handlers.menu_event;
        }
        if (chosen) {
            chosen(id);
            delivered = true;
        }
    });
    return delivered;
}

bool HeadlessShell::choose_quit() {
    {
        std::lock_guard lock(mutex_);
        if (!has_quit(last_menu_)) return false;
        record("choose Quit");
    }
    // Outside the block above because quit() locks mutex_ itself. It does not wait for the loop,
    // so finished() may still be false when this returns.
    quit();
    return true;
}

// The type of the handler follows from what pick returns, so one function serves handlers with
// different parameters. Each pick must read members directly and not call a locking method, since
// it runs with mutex_ held.
template <class Pick, class... Args>
bool HeadlessShell::deliver(const char* call, Pick pick, const Args&... args) {
    bool handled = false;
    run_on_main([&] {
        decltype(pick()) handler;
        {
            std::lock_guard lock(mutex_);
            if (*call) record(call);
            handler = pick();
        }
        if (handler) {
            // The arguments are references into the caller's frame, which stays alive while
            // run_on_main waits.
            handler(args...);
            handled = true;
        }
    });
    return handled;
}

bool HeadlessShell::scroll(double delta_y) {
    return deliver(
        "",
        [&] {
            auto it = items_.find("main");
            // With no "main" item an empty function is returned, which deliver() treats like a
            // missing handler and reports as false.
            return it != items_.end() ? it->second.scrolled : std::function<void(double)>{};
        },
        delta_y);
}

CommandStatus HeadlessShell::press(RemoteCommand command) {
    // Stays in place when no handler is registered or when the loop has ended and the task is
    // refused.
    CommandStatus status = CommandStatus::command_failed;
    run_on_main([&] {
        std::function<CommandStatus()> handler;
        {
            std::lock_guard lock(mutex_);
            record("press " + std::string(command_name(command)));
            if (auto it = remote_commands_.find(command); it != remote_commands_.end()) handler = it->second;
        }
        if (handler) status = handler();
    });
    return status;
}

bool HeadlessShell::network_changes() {
    return deliver("network_changes", [&] { return network_change_handler_; });
}

bool HeadlessShell::set_volume(double volume) {
    return deliver(
        "set_volume", [&] { return volume_handler_; }, volume);
}

bool HeadlessShell::set_shuffle(bool shuffle) {
    // Each play mode has its own slot in the handlers, so shuffle can be supported while the loop
    // status is not, and the other way round.
    return deliver(
        "set_shuffle", [&] { return play_mode_handlers_.shuffle; }, shuffle);
}

bool HeadlessShell::set_loop_status(LoopStatus loop) {
    return deliver(
        "set_loop_status", [&] { return play_mode_handlers_.loop; }, loop);
}

bool HeadlessShell::close_window(const std::string& label) {
    bool vetoed = false;
    run_on_main([&] {
        std::function<bool(std::string_view)> handler;
        {
            std::lock_guard lock(mutex_);
            record("close_window " + label);
            handler = close_handler_;
        }
        // Without a handler nothing vetoes, and the window closes. The handler runs unlocked, so
        // it can hide the window itself and return true to keep it.
        vetoed = handler && handler(label);
        if (!vetoed) {
            std::lock_guard lock(mutex_);
            // A closed window is gone: show_window() and focus_window() then fail for this label.
            // Erasing an unknown label does nothing.
            windows_.erase(label);
        }
    });
    return vetoed;
}

bool HeadlessShell::invoke_page_command(const std::string& name, const std::string& window) {
    bool handled = false;
    run_on_main([&] {
        std::function<bool(std::string_view, std::string_view)> handler;
        {
            std::lock_guard lock(mutex_);
            record("page_command " + name);
            handler = page_command_handler_;
        }
        // The window label is passed on without checking that such a window exists; accepting or
        // refusing it is up to the handler.
        handled = handler && handler(name, window);
    });
    return handled;
}

// --- what the core asked for ----------------------------------------------------------

std::optional<Image> HeadlessShell::image(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    // Returns a copy, as the other readers here do, because the main thread may replace the value
    // as soon as the lock is released.
    return it->second.image;
}

std::string HeadlessShell::title(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    // An empty string stands for both a missing item and an item without a title;
    // has_status_item() tells them apart.
    return it == items_.end() ? std::string() : it->second.title;
}

std::optional<NowPlaying> HeadlessShell::now_playing() const {
    std::lock_guard lock(mutex_);
    return now_playing_;
}

bool HeadlessShell::window_shown(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    // A closed or unknown window counts as not shown.
    return it != windows_.end() && it->second.shown;
}

bool HeadlessShell::launch_at_login() const {
    std::lock_guard lock(mutex_);
    return launch_at_login_;
}

bool HeadlessShell::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool HeadlessShell::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::vector<std::string> HeadlessShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t HeadlessShell::count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Matches prefixes, not whole names: "set_volume" also counts "set_volume_handler", and
    // "show_window" counts "show_window main".
    for (const auto& call : calls_) n += call.starts_with(prefix) ? 1 : 0;
    return n;
}

}  // namespace trellin::platform
