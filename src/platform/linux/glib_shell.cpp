/*
 * Runs the desktop side of the program on one GLib main loop and ties the tray item, its menu, the
 * media player interface and the About window to callbacks that the core supplies. Setters called
 * from a worker thread copy their arguments and queue themselves through post_to_main, so the
 * state behind them is touched on the thread that built the shell. Input travels the other way:
 * the tray item's handlers look up the calling process where that matters, then reach the core's
 * handlers. A status item must exist before its image, title, menu or handlers can be set.
 * Quitting runs the core's own shutdown first and stops the loop afterwards.
 */
#include "platform/linux/glib_shell.h"
#include "platform/linux/single_instance.h"

#include "log/log.h"
#include "platform/linux/autostart.h"
#include "platform/linux/icon_pixmap.h"
#include "platform/linux/icon_theme.h"
#include "platform/linux/lxqt_panel_shade.h"
#include "platform/linux/no_tray_notice.h"
#include "platform/linux/scroll_notches.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

namespace trellin::platform {
namespace linux_shell {
namespace {

// Used twice in create_status_item: DbusMenu exports its layout at this path and the tray item is
// given the same one, so the two must stay equal.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* about_label = "main";

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.glib_shell"); }

using Task = std::function<void()>;

// One-shot source callback: G_SOURCE_REMOVE drops the source after a single run, and GLib then
// calls delete_task, which frees the heap-allocated Task. The task must not be deleted here as
// well.
gboolean run_task(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

// Launch at Login turned on by an earlier release wrote its entry under the
// program's former name; the first start of this one carries it over.
void carry_over_launch_at_login() {
    auto file = autostart_file();
    auto exe = running_executable();
    if (!file || !exe) return;  // nothing could have been written either
    const auto former = former_autostart_file(*file);
    auto outcome = carry_over_former_autostart(former, *file, exe->string());
    if (!outcome) {
        logger()->warn("Launch at Login: cannot carry over the former autostart entry: {}", outcome.error().message);
        return;
    }
    switch (*outcome) {
    case FormerAutostart::absent: break;
    case FormerAutostart::moved:
        logger()->info("Launch at Login: the autostart entry {} is now {}", former.string(), file->string());
        break;
    case FormerAutostart::turned_off:
        logger()->info("Launch at Login: removed the former autostart entry {}, which was turned off", former.string());
        break;
    case FormerAutostart::superseded:
        logger()->info("Launch at Login: removed the former autostart entry {}", former.string());
        break;
    }
}

}  // namespace

// Takes its own reference to the bus, released in the destructor. The null context makes the loop
// run the default context, the same one that post_to_main queues to and is_main_thread asks about.
GlibShell::GlibShell(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), loop_(g_main_loop_new(nullptr, FALSE)) {
    // The constructing thread owns the default context from now on, so that
    // is_main_thread() holds there before the loop runs too.
    g_main_context_acquire(g_main_context_default());
    about_ = std::make_unique<AboutWindow>(bus_, find_about_program());
    theme_path_ = find_icon_theme_path();
    peers_ = std::make_unique<BusPeers>(bus_);
    set_show_request_handler([this] { (void)about_->show(); });
}

// Must run on the constructing thread, which holds the default context released at the end.
// Setting ended_ first makes post_to_main and quit refuse new work during teardown. The item goes
// before the menu and the peers because its handlers use both, and the bus reference is dropped
// after the objects that were built on it.
GlibShell::~GlibShell() {
    ended_ = true;
    set_show_request_handler(nullptr);
    network_.reset();
    mpris_.reset();
    item_.reset();
    menu_.reset();
    peers_.reset();
    about_.reset();
    g_main_loop_unref(loop_);
    g_object_unref(bus_);
    g_main_context_release(g_main_context_default());
}

// Startup runs on the calling thread before the loop does, so tasks that workers post meanwhile,
// or a quit() made by startup itself, wait in the queue until the loop runs. If startup fails, its
// error is returned and before_quit is not called.
Result<> GlibShell::run(std::function<Result<>()> startup, std::function<void()> before_quit) {
    before_quit_ = std::move(before_quit);
    // The About window greets the user at every launch (a failure is logged there).
    (void)about_->show();
    if (startup) {
        if (auto started = startup(); !started) {
            about_->hide();
            ended_ = true;
            // Blocks until queued outgoing messages are written, since no loop will run after this
            // to give them time.
            g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
            return started;
        }
    }
    auto on_signal = [](gpointer self) -> gboolean {
        static_cast<GlibShell*>(self)->quit_now();
        // Keeping the source alive leaves its id valid for g_source_remove after the loop. A
        // repeated signal does no harm, as quit_now returns at once the second time.
        return G_SOURCE_CONTINUE;
    };
    guint sigterm = g_unix_signal_add(SIGTERM, on_signal, this);
    guint sigint = g_unix_signal_add(SIGINT, on_signal, this);
    g_main_loop_run(loop_);
    // From here on post_to_main returns false, so callers learn that their task will not run
    // instead of queueing it to a loop that has stopped.
    ended_ = true;
    g_source_remove(sigterm);
    g_source_remove(sigint);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    return {};
}

void GlibShell::quit() {
    if (ended_) return;
    // Always through the loop, so that the D-Bus reply to the click that asked
    // for it leaves first.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_task, new Task([this] { quit_now(); }), delete_task);
}

void GlibShell::quit_now() {
    // Two signals, or a signal and a menu Quit, can both arrive before the loop stops. The flag
    // makes before_quit_ run once; it needs no lock because both paths run on the loop's thread.
    if (quitting_) return;
    quitting_ = true;
    // The core stops its run time and joins its workers here, before the loop
    // that they post to goes away.
    if (before_quit_) before_quit_();
    about_->hide();
    g_main_loop_quit(loop_);
}

bool GlibShell::is_main_thread() const { return g_main_context_is_owner(g_main_context_default()); }

// On the main thread the task has finished when this returns; from another thread, true means only
// that it was queued. A direct call on the main thread can therefore overtake tasks queued earlier
// by workers.
bool GlibShell::post_to_main(std::function<void()> task) {
    if (ended_) return false;
    if (is_main_thread()) {
        task();
        return true;
    }
    // Never g_main_context_invoke from a worker: before the loop runs or after
    // it ends, that would run the task on the calling thread.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_task, new Task(std::move(task)), delete_task);
    return true;
}

// --- status item ---------------------------------------------------------------

Result<> GlibShell::create_status_item(const std::string& id, const Image& image, bool template_image) {
    if (!is_main_thread()) return fail("create_status_item must run on the main thread");
    if (item_) return fail("a status item exists already (" + item_id_ + ")");
    auto icon = item_icon(image, template_image);
    if (!icon) return std::unexpected(icon.error());

    // Held locally until the item has been created: if that fails, menu_ and item_ stay empty and
    // a later call can try again.
    auto menu = std::make_unique<DbusMenu>(menu_path);
    StatusNotifierItem::Handlers handlers;
    handlers.activate = [this] {
        // Reads handlers_ at the time of the click, so set_status_handlers can supply or replace
        // the callback after the item exists.
        if (handlers_.left_click) handlers_.left_click();
    };
    handlers.context_menu = [this] { menu_->rebuild(); };
    handlers.scroll = [this](int delta, const std::string& orientation, const std::string& sender) {
        // The answer may come at once or after a bus round trip, so the scroll's values are
        // captured by copy. Lookups for one sender are answered in order, which keeps its scroll
        // steps in order too.
        peers_->lookup(sender, [this, delta, orientation, sender](const PeerProcess& host) {
            on_scroll(host, sender, delta, orientation);
        });
    };
    handlers.no_tray = [this] { send_no_tray_notice(bus_); };
    handlers.watcher_appeared = [this](const std::string& owner) {
        peers_->lookup(owner, [this](const PeerProcess& panel) { on_watcher(panel); });
    };
    auto item = StatusNotifierItem::create(bus_, std::move(*icon), theme_path_ ? theme_path_->string() : "", menu_path,
                                           std::move(handlers));
    if (!item) return std::unexpected(item.error());
    menu_ = std::move(menu);
    item_ = std::move(*item);
    item_id_ = id;
    template_image_ = template_image;
    image_ = image;
    return {};
}

// Chooses the glyph set from the process that owns the tray watcher. Light glyphs need both
// lxqt-panel and a dark shade; if another panel takes over later, light becomes false and the
// symbolic ones return. The icon is redrawn from image_ only when the choice changes.
void GlibShell::on_watcher(const PeerProcess& panel) {
    const bool light = panel.comm == "lxqt-panel" && lxqt_panel_shade() == PanelShade::dark;
    if (light == light_glyphs_ || !item_) return;
    light_glyphs_ = light;
    logger()->info("the tray shows the {} glyphs ({})", light ? "light" : "symbolic",
                   panel.comm.empty() ? "?" : panel.comm);
    if (auto icon = item_icon(image_, template_image_)) item_->set_icon(std::move(*icon));
}

// Builds both forms of the icon. The pixmap is required, and failing to make it fails the call;
// the name is optional and stays empty when our folder lacks it.
Result<ItemIcon> GlibShell::item_icon(const Image& image, bool template_image) const {
    auto pixmap = to_icon_pixmap(image, template_image);
    if (!pixmap) return std::unexpected(pixmap.error());
    // A name the host cannot find would show as a broken icon: names only
    // from our own icon folder.
    std::string name;
    if (theme_path_ && !image.icon_name.empty() && theme_has_icon(*theme_path_, image.icon_name))
        name = image.icon_name;
    // trellin-<state>-symbolic has the light twin trellin-<state>-light.
    constexpr std::string_view symbolic = "-symbolic";
    // With "trellin-on-symbolic" (19 characters), removing the 9 of "-symbolic" leaves
    // "trellin-on", which gives "trellin-on-light". If that icon is missing the symbolic name is
    // kept. An empty name cannot match the suffix, so theme_path_ is known to be set when it is
    // dereferenced below.
    if (light_glyphs_ && name.ends_with(symbolic)) {
        std::string light = name.substr(0, name.size() - symbolic.size()) + "-light";
        if (theme_has_icon(*theme_path_, light)) name = std::move(light);
    }
    return ItemIcon{std::move(name), std::move(*pixmap)};
}

void GlibShell::on_scroll(const PeerProcess& host, const std::string& sender, int delta,
                          const std::string& orientation) {
    const ScrollRule& rule = scroll_rule_for(host.comm, host.exe, delta);
    const double core_delta = scroll_to_core_delta(rule, delta, orientation);
    logger()->debug("Scroll({}, {}) from {} ({}, {}): {} rule, core delta {}", delta, orientation, sender,
                    host.comm.empty() ? "?" : host.comm, host.exe.empty() ? "?" : host.exe, rule.name, core_delta);
    // A rule may turn a scroll into 0.0, which means no change and is not passed on.
    if (core_delta != 0.0 && scrolled_) scrolled_(core_delta);
}

// Testing item_ first matters: before creation item_id_ is empty and would otherwise match an
// empty id.
bool GlibShell::has_status_item(const std::string& id) const { return item_ && id == item_id_; }

// From a worker, success means the change was queued; an error found later on the main thread,
// such as an unknown id, is discarded.
Result<> GlibShell::set_status_image(const std::string& id, const Image& image) {
    if (!is_main_thread()) {
        if (!post_to_main([this, id, image] { (void)set_status_image(id, image); }))
            return fail("the main loop has ended");
        return {};
    }
    if (!has_status_item(id)) return fail("no status item " + id);
    auto icon = item_icon(image, template_image_);
    if (!icon) return std::unexpected(icon.error());
    // Stored only after the conversion succeeded, so on_watcher redraws from the last image that
    // could be shown.
    image_ = image;
    item_->set_icon(std::move(*icon));
    return {};
}

Result<> GlibShell::set_status_title(const std::string& id, const std::string& title) {
    if (!is_main_thread()) {
        if (!post_to_main([this, id, title] { (void)set_status_title(id, title); }))
            return fail("the main loop has ended");
        return {};
    }
    if (!has_status_item(id)) return fail("no status item " + id);
    item_->set_label(title);
    return {};
}

// Not forwarded to the main thread, unlike the image, title and menu setters: call it there,
// because set_source renders the menu immediately.
bool GlibShell::set_status_handlers(const std::string& id, StatusItemHandlers handlers) {
    if (!has_status_item(id)) return false;
    handlers_ = std::move(handlers);
    MenuActions actions;
    actions.chosen = [this](const std::string& item) {
        if (handlers_.menu_event) handlers_.menu_event(item);
    };
    actions.quit = [this] { quit(); };
    // The builder returns a copy of menu_model_ on each rebuild, so the menu picks up whatever
    // set_status_menu stored last.
    menu_->set_source([this] { return menu_model_; }, std::move(actions));
    return true;
}

Result<> GlibShell::set_status_menu(const std::string& id, Menu menu) {
    if (!is_main_thread()) {
        if (!post_to_main([this, id, menu = std::move(menu)]() mutable { (void)set_status_menu(id, std::move(menu)); }))
            return fail("the main loop has ended");
        return {};
    }
    if (!has_status_item(id)) return fail("no status item " + id);
    menu_model_ = std::move(menu);
    // Only the model is replaced here; several calls within the merge interval end in one rebuild
    // that shows the last of them.
    if (menu_) menu_->schedule_rebuild();
    return {};
}

bool GlibShell::set_scroll_handler(const std::string& id, std::function<void(double delta_y)> scrolled) {
    if (!has_status_item(id)) return false;
    scrolled_ = std::move(scrolled);
    return true;
}

// --- About window --------------------------------------------------------------

bool GlibShell::has_window(const std::string& label) const { return label == about_label; }

Result<> GlibShell::show_window(const std::string& label) {
    // Checked before any thread hop, so a wrong label is reported to the caller even from a
    // worker.
    if (!has_window(label)) return fail("no window " + label);
    if (!is_main_thread()) {
        if (!post_to_main([this] { (void)about_->show(); })) return fail("the main loop has ended");
        return {};
    }
    return about_->show();
}

Result<> GlibShell::focus_window(const std::string& label) {
    // Presenting the window raises and focuses it.
    return show_window(label);
}

Result<> GlibShell::hide_window(const std::string& label) {
    if (!has_window(label)) return fail("no window " + label);
    // No thread check is needed: post_to_main runs the task directly when already on the main
    // thread.
    if (!post_to_main([this] { about_->hide(); })) return fail("the main loop has ended");
    return {};
}

// The page and its window live in the companion, which answers its own
// "hide_window" and close button: nothing here ever asks these handlers.
void GlibShell::set_page_command_handler(std::function<bool(std::string_view, std::string_view)>) {}

void GlibShell::set_window_close_handler(std::function<bool(std::string_view)>) {}

void GlibShell::set_network_change_handler(std::function<void()> changed) {
    // The new monitor is built before the previous one is destroyed, and the earlier callback goes
    // with it.
    network_ = std::make_unique<NetworkMonitor>(std::move(changed));
}

// --- facilities ----------------------------------------------------------------

Result<> GlibShell::enable_launch_at_login() {
    auto file = autostart_file();
    if (!file) return std::unexpected(file.error());
    auto exe = running_executable();
    if (!exe) return std::unexpected(exe.error());
    // The entry records where the executable is now; after the program moves, this has to be
    // called again to update the path.
    return enable_autostart(*file, exe->string());
}

Result<> GlibShell::disable_launch_at_login() {
    auto file = autostart_file();
    if (!file) return std::unexpected(file.error());
    return disable_autostart(*file);
}

std::string GlibShell::facility_name(Facility facility) const {
    switch (facility) {
    case Facility::remote_commands: return "MPRIS";
    case Facility::menu_monitor: return "StatusNotifierItem menu (dbusmenu)";
    case Facility::scroll_monitor: return "StatusNotifierItem Scroll";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new facility is left out.
    return {};
}

// --- media keys and Now Playing ---------------------------------------------------

Mpris& GlibShell::mpris() {
    // Created on first use. The callers in this class reach it inside post_to_main tasks, so
    // creation stays on one thread and needs no lock.
    if (!mpris_) mpris_ = std::make_unique<Mpris>(bus_);
    return *mpris_;
}

void GlibShell::register_remote_command(RemoteCommand command, std::function<CommandStatus()> handler) {
    post_to_main(
        [this, command, handler = std::move(handler)]() mutable { mpris().set_command(command, std::move(handler)); });
}

void GlibShell::publish_now_playing(const NowPlaying& info) {
    // The info is copied because the caller's object may be gone when the task runs. The tray
    // tooltip is optional: without a status item, the player is still updated.
    post_to_main([this, info] {
        mpris().publish(info);
        if (item_) item_->set_tooltip(info.target_name, info.line);
    });
}

void GlibShell::set_volume_handler(std::function<void(double volume)> handler) {
    post_to_main([this, handler = std::move(handler)]() mutable { mpris().set_volume_handler(std::move(handler)); });
}

void GlibShell::set_play_mode_handlers(PlayModeHandlers handlers) {
    post_to_main(
        [this, handlers = std::move(handlers)]() mutable { mpris().set_play_mode_handlers(std::move(handlers)); });
}

}  // namespace linux_shell

Result<std::unique_ptr<Shell>> make_native_shell() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as unset: DISPLAY="" with
    // WAYLAND_DISPLAY="wayland-0" passes, while two empty ones fail.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        return fail("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("no session bus: " + reason);
    }
    // A closed bus raises SIGTERM (GDBus's default), which the loop turns
    // into an orderly Quit.
    auto shell = std::make_unique<linux_shell::GlibShell>(bus);
    // The shell holds its own reference by now, so this drops the one from g_bus_get_sync.
    g_object_unref(bus);
    // Best effort: a failure is logged and the shell is returned all the same.
    linux_shell::carry_over_launch_at_login();
    return shell;
}

}  // namespace trellin::platform
