#pragma once
// The status menu over com.canonical.dbusmenu (libdbusmenu-glib). Hosts read
// the layout ahead of the click (GTK and Qt size their menus from what they
// hold), so the layout follows every change: rebuilt from a fresh model when
// the core says something changed (at most once per merge interval), when a
// host is about to show the root menu, and on ContextMenu. Only a model that
// differs from the one shown is rendered: changed titles, states and checks
// in place (ItemsPropertiesUpdated), anything else as a new layout
// (LayoutUpdated). Main thread only.
#include "platform/linux/menu_render.h"
#include "platform/menu_model.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

typedef struct _DbusmenuServer DbusmenuServer;

namespace trellin::platform::linux_shell {

class DbusMenu {
public:
    static constexpr std::chrono::milliseconds default_merge_interval{100};

    // Exported on the session bus (libdbusmenu-glib's own connection to
    // it). The root's AboutToShow is answered here, after the rebuild:
    // libdbusmenu-glib always answers "no update needed" and rebuilds only
    // afterwards.
    explicit DbusMenu(const std::string& object_path,
                      std::chrono::milliseconds merge_interval = default_merge_interval);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // `build` gives a fresh model; clicks go to `actions`. Renders at once.
    void set_source(std::function<Menu()> build, MenuActions actions);
    // Builds a fresh model now; true when it differs from the one shown (and
    // so was rendered).
    bool rebuild();
    // Something the menu shows has changed: rebuilds now, or when the merge
    // interval since the last rebuild has passed. A burst costs one rebuild.
    void schedule_rebuild();
    bool rebuild_pending() const { return timer_ != 0; }

    DbusmenuMenuitem* root() const { return root_; }

private:
    struct Link;  // what the bus filter thread reaches: a pointer cleared on destruction
    static gboolean on_about_to_show(DbusmenuMenuitem*, gpointer self);
    static gboolean on_timer(gpointer self);
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer link);
    void answer_about_to_show(GDBusMessage* call);

    GDBusConnection* bus_ = nullptr;  // the session bus, shared with libdbusmenu-glib
    std::string object_path_;
    std::chrono::milliseconds merge_interval_;
    DbusmenuServer* server_ = nullptr;
    DbusmenuMenuitem* root_ = nullptr;
    std::function<Menu()> build_;
    std::shared_ptr<const MenuActions> actions_;
    Menu shown_;
    bool rendered_ = false;
    gint64 last_rebuild_us_ = 0;
    guint timer_ = 0;
    guint filter_id_ = 0;
    std::shared_ptr<Link> link_;
};

}  // namespace trellin::platform::linux_shell
