#pragma once
// The About window "main", shown by the trellin-about companion (GTK and WebKit
// live only there). Showing starts the companion, or asks the running one to
// present its window; hiding asks it to quit. Main thread only.
#include "common/result.h"

#include <filesystem>
#include <string>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

// Where the companion lies relative to the program: beside it in a build
// tree, else in the install layout's libexec folder, reached from bin/
// (TRELLIN_ABOUT_DIR_FROM_BIN), so one build serves the build tree, any
// install prefix and the package. When neither holds it, the installed place,
// so that the failure to start it names where it should be.
std::filesystem::path find_about_program(const std::filesystem::path& executable);
// The same for the running executable (/proc/self/exe).
std::filesystem::path find_about_program();

class AboutWindow {
public:
    AboutWindow(GDBusConnection* bus, std::filesystem::path program);
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    // Shows and raises the window.
    Result<> show();
    void hide();

private:
    static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void on_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_exited(GObject* source, GAsyncResult* result, gpointer self);
    void call_application(const char* method, GVariant* params);

    GDBusConnection* bus_;
    std::filesystem::path program_;
    GSubprocess* child_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    guint watch_id_ = 0;
    bool running_ = false;          // the companion owns its application id on the bus
    bool leaving_ = false;          // it has left the bus and is ending
    bool show_after_exit_ = false;  // About was chosen while it was ending
};

}  // namespace trellin::platform::linux_shell
