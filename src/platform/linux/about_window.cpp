/*
 * Starts, raises and ends the About companion process on behalf of the main program. Two sources
 * tell it how the companion is doing: a bus name watch sets running_, and an asynchronous wait on
 * the subprocess clears child_. These can disagree for a while, since a process exists before it
 * owns its name and after it has given it up, and show and hide choose their action from the
 * combination. The callbacks receive a raw pointer to the AboutWindow, so the destructor has to
 * detach them.
 */
#include "platform/linux/about_window.h"

#include "log/log.h"
#include "platform/linux/app_id.h"
#include "platform/linux/autostart.h"

#include <unistd.h>
#include <csignal>

namespace trellin::platform::linux_shell {
namespace fs = std::filesystem;
namespace {

constexpr const char* about_program = "trellin-about";

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.about_window"); }

// Directories can pass the X_OK test as well, so the file type is checked too.
bool is_executable(const fs::path& p) { return ::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p); }

}  // namespace

fs::path find_about_program(const fs::path& executable) {
    const fs::path bin = executable.parent_path();
    const fs::path beside = bin / about_program;
    if (is_executable(beside)) return beside;
    // Normalising folds ".." without touching the disk: if the folder were "../libexec", /usr/bin
    // would give /usr/libexec/trellin-about.
    return (bin / TRELLIN_ABOUT_DIR_FROM_BIN / about_program).lexically_normal();
}

fs::path find_about_program() {
    auto exe = running_executable();
    if (!exe) {
        logger()->warn("cannot find the About window's program: {}", exe.error().message);
        // A bare name without a slash makes g_subprocess_newv search PATH.
        return about_program;
    }
    return find_about_program(*exe);
}

AboutWindow::AboutWindow(GDBusConnection* bus, fs::path program)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), program_(std::move(program)), cancellable_(g_cancellable_new()) {
    // If a companion already owns the name, on_appeared reports it, so show and hide also work on
    // one this object did not start; child_ is then null.
    watch_id_ = g_bus_watch_name_on_connection(bus_, about_bus_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &AboutWindow::on_appeared, &AboutWindow::on_vanished, this, nullptr);
}

AboutWindow::~AboutWindow() {
    // Cancelling makes a pending wait end with G_IO_ERROR_CANCELLED, which on_exited checks before
    // it touches the object. The companion itself is not ended; dropping child_ leaves the process
    // running.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (child_) g_object_unref(child_);
    g_object_unref(bus_);
}

Result<> AboutWindow::show() {
    if (running_) {
        // The running companion presents its window: raised and focused.
        call_application("Activate",
                         g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
        return {};
    }
    if (child_) {
        // Starting: it shows its window once up. Leaving (it has left the
        // bus but not yet ended): start a new one once it has ended.
        if (leaving_) show_after_exit_ = true;
        return {};
    }
    GError* error = nullptr;
    const char* argv[] = {program_.c_str(), nullptr};
    child_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    if (!child_) {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        logger()->warn("cannot start the About window ({}): {}", program_.string(), message);
        // child_ is still null here, so the next show tries the start again.
        return fail("cannot start " + program_.string() + ": " + message);
    }
    g_subprocess_wait_async(child_, cancellable_, &AboutWindow::on_exited, this);
    return {};
}

void AboutWindow::hide() {
    if (running_) {
        call_application("ActivateAction",
                         g_variant_new("(s@av@a{sv})", "quit", g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
    } else if (child_) {
        // Not on the bus, so there is no quit action to call and a signal has to do.
        g_subprocess_send_signal(child_, SIGTERM);
    }
}

void AboutWindow::call_application(const char* method, GVariant* params) {
    const std::string object = object_path_of(about_bus_name);
    // Without auto-start the bus does not launch a companion if this one has just left. The
    // callback takes no pointer to the AboutWindow, so the reply may come after its destruction.
    g_dbus_connection_call(
        bus_, about_bus_name, object.c_str(), "org.freedesktop.Application", method, params, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) g_variant_unref(reply);
            if (error) {
                logger()->debug("About window request failed: {}", error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

void AboutWindow::on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<AboutWindow*>(self)->running_ = true;
}

void AboutWindow::on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<AboutWindow*>(data);
    // The watch also reports a missing name when it begins; running_ is still false then, so a
    // companion that is just starting is not taken for one that is leaving. The test must come
    // before running_ is cleared.
    if (self->running_ && self->child_) self->leaving_ = true;
    self->running_ = false;
}

void AboutWindow::on_exited(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    g_subprocess_wait_finish(G_SUBPROCESS(source), result, &error);
    // After a cancel the AboutWindow may be gone, so data must not be used before this return.
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    g_clear_error(&error);
    // An exit status exists only after a normal exit, so a companion ended by hide's SIGTERM gives
    // no warning.
    if (g_subprocess_get_if_exited(G_SUBPROCESS(source)) && g_subprocess_get_exit_status(G_SUBPROCESS(source)) != 0) {
        logger()->warn("the About window ended with status {}", g_subprocess_get_exit_status(G_SUBPROCESS(source)));
    }
    auto* self = static_cast<AboutWindow*>(data);
    if (self->child_ == G_SUBPROCESS(source)) {
        g_object_unref(self->child_);
        self->child_ = nullptr;
        self->leaving_ = false;
        // child_ is already null, so show reaches the start of a new process instead of waiting
        // again. The flag is cleared first, so one request leads to one start; show logs its own
        // failure.
        if (self->show_after_exit_) {
            self->show_after_exit_ = false;
            (void)self->show();
        }
    }
}

}  // namespace trellin::platform::linux_shell
