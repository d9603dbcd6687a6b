#pragma once
// The tray icon as a StatusNotifierItem on the session bus: bus name
// org.kde.StatusNotifierItem-<pid>-1, object /StatusNotifierItem, registered
// with org.kde.StatusNotifierWatcher whenever a watcher (a panel) is present.
// Main thread only.
#include "common/result.h"
#include "platform/linux/grace_timer.h"
#include "platform/linux/icon_pixmap.h"

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

namespace trellin::platform::linux_shell {

// What the item shows: a themed icon that hosts draw in their own colours,
// and the pixmap for hosts without icon themes.
struct ItemIcon {
    std::string name;  // empty: the pixmap only
    IconPixmap pixmap;
    bool operator==(const ItemIcon&) const = default;
};

class StatusNotifierItem {
public:
    struct Handlers {
        std::function<void()> activate;      // primary click
        std::function<void()> context_menu;  // the host asks for the menu
        // `sender` is the unique bus name of the caller (the host).
        std::function<void(int delta, const std::string& orientation, const std::string& sender)> scroll;
        // At most once: no watcher came within the grace after start, or
        // after the last one left.
        std::function<void()> no_tray;
        // A panel's watcher is on the bus; `owner` is its unique bus name.
        std::function<void(const std::string& owner)> watcher_appeared;
    };

    // Exports the item and starts looking for a watcher. `menu_path` is the
    // dbusmenu object the host should show; `theme_path` the folder holding
    // the themed icons (empty: the standard icon folders). Fails when the
    // item cannot be exported on the bus. `grace` times the wait for a
    // watcher (none: 3 s on the main loop).
    static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus, ItemIcon icon,
                                                              std::string theme_path, std::string menu_path,
                                                              Handlers handlers,
                                                              std::unique_ptr<GraceTimer> grace = nullptr);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void set_icon(ItemIcon icon);
    // Empty text: no label, and the tooltip names the program.
    void set_label(const std::string& text);
    // What plays, under the target's name; an empty text goes back to the label.
    void set_tooltip(const std::string& title, const std::string& text);

    const std::string& bus_name() const { return bus_name_; }
    bool registered() const { return registered_; }

private:
    StatusNotifierItem(GDBusConnection* bus, ItemIcon icon, std::string theme_path, std::string menu_path,
                       Handlers handlers, std::unique_ptr<GraceTimer> grace);
    Result<> export_object();
    void start_looking_for_watcher();

    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                     GError** error, gpointer self);
    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self);
    static void on_name_lost(GDBusConnection*, const gchar*, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_register_done(GObject* source, GAsyncResult* result, gpointer self);
    static gboolean on_retry(gpointer self);

    GVariant* pixmap_variant() const;
    GVariant* tooltip_variant() const;
    void emit(const char* signal, GVariant* params);
    void try_register();
    void on_grace_over();

    GDBusConnection* bus_;
    ItemIcon icon_;
    std::string theme_path_;
    std::string menu_path_;
    Handlers handlers_;
    std::string label_;
    std::string tooltip_title_;
    std::string tooltip_text_;
    std::string bus_name_;
    guint object_id_ = 0;
    guint own_id_ = 0;
    guint watch_id_ = 0;
    guint retry_source_ = 0;
    std::unique_ptr<GraceTimer> grace_;
    GCancellable* cancellable_ = nullptr;
    bool name_owned_ = false;
    bool watcher_present_ = false;
    bool registered_ = false;
    bool told_no_tray_ = false;
    int attempts_ = 0;
};

}  // namespace trellin::platform::linux_shell
