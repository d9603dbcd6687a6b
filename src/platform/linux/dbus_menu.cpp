#include "platform/linux/dbus_menu.h"

#include "log/log.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace trellin::platform::linux_shell {
namespace {

constexpr const char* dbusmenu_interface = "com.canonical.dbusmenu";

std::shared_ptr<spdlog::logger> logger() { return log::get("trellin.platform.linux.dbus_menu"); }

}  // namespace

// Filters run on GDBus's own thread and may still run just after removal:
// they hold this, never the menu itself, and the menu is only reached on the
// main thread.
struct DbusMenu::Link {
    DbusMenu* menu = nullptr;  // main thread only; null once the menu is gone
    std::string object_path;   // read on the filter thread, never changed
};

DbusMenu::DbusMenu(const std::string& object_path, std::chrono::milliseconds merge_interval)
    : object_path_(object_path),
      merge_interval_(merge_interval),
      server_(dbusmenu_server_new(object_path.c_str())),
      root_(dbusmenu_menuitem_new()),
      link_(std::make_shared<Link>(Link{this, object_path})) {
    // AboutToShowGroup and other callers still reach the root's signal.
    g_signal_connect(root_, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(&DbusMenu::on_about_to_show), this);
    dbusmenu_server_set_root(server_, root_);
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
        logger()->warn("no session bus for the menu: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    filter_id_ = g_dbus_connection_add_filter(bus_, &DbusMenu::filter, new std::shared_ptr<Link>(link_),
                                              [](gpointer link) { delete static_cast<std::shared_ptr<Link>*>(link); });
}

DbusMenu::~DbusMenu() {
    link_->menu = nullptr;
    if (bus_) g_dbus_connection_remove_filter(bus_, filter_id_);
    if (timer_) g_source_remove(timer_);
    g_signal_handlers_disconnect_by_data(root_, this);
    g_object_unref(server_);
    g_object_unref(root_);
    if (bus_) g_object_unref(bus_);
}

void DbusMenu::set_source(std::function<Menu()> build, MenuActions actions) {
    build_ = std::move(build);
    actions_ = std::make_shared<const MenuActions>(std::move(actions));
    rendered_ = false;
    rebuild();
}

bool DbusMenu::rebuild() {
    if (timer_) {
        g_source_remove(timer_);
        timer_ = 0;
    }
    last_rebuild_us_ = g_get_monotonic_time();
    if (!build_) return false;
    Menu fresh = build_();
    if (rendered_ && fresh == shown_) return false;
    // Items changed in place make the server emit ItemsPropertiesUpdated;
    // replaced children bump its revision and emit LayoutUpdated.
    if (rendered_) {
        update_menu(root_, shown_, fresh, actions_);
    } else {
        render_menu(root_, fresh, actions_);
    }
    shown_ = std::move(fresh);
    rendered_ = true;
    return true;
}

void DbusMenu::schedule_rebuild() {
    if (timer_) return;  // the pending rebuild will read the newest state
    const gint64 due = last_rebuild_us_ + std::chrono::microseconds(merge_interval_).count();
    const gint64 now = g_get_monotonic_time();
    if (now >= due) {
        rebuild();
        return;
    }
    timer_ = g_timeout_add(static_cast<guint>((due - now + 999) / 1000), &DbusMenu::on_timer, this);
}

gboolean DbusMenu::on_timer(gpointer self) {
    auto* menu = static_cast<DbusMenu*>(self);
    menu->timer_ = 0;
    menu->rebuild();
    return G_SOURCE_REMOVE;
}

gboolean DbusMenu::on_about_to_show(DbusmenuMenuitem*, gpointer self) {
    static_cast<DbusMenu*>(self)->rebuild();
    return FALSE;
}

GDBusMessage* DbusMenu::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    const auto& link = *static_cast<std::shared_ptr<Link>*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    if (g_strcmp0(g_dbus_message_get_member(message), "AboutToShow") != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), dbusmenu_interface) != 0 ||
        g_strcmp0(g_dbus_message_get_path(message), link->object_path.c_str()) != 0) {
        return message;
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(i)"))) return message;
    gint32 id = -1;
    g_variant_get(body, "(i)", &id);
    if (id != 0) return message;  // submenus: libdbusmenu answers, nothing is rebuilt
    // The root: answered on the main thread, after the rebuild.
    struct Call {
        std::shared_ptr<Link> link;
        GDBusMessage* message;
    };
    // Queued to the default context, never run here (g_main_context_invoke
    // would run it on this thread whenever the context is free).
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            if (call->link->menu) call->link->menu->answer_about_to_show(call->message);
            return G_SOURCE_REMOVE;
        },
        new Call{link, message},
        [](gpointer data) {
            auto* call = static_cast<Call*>(data);
            g_object_unref(call->message);
            delete call;
        });
    return nullptr;  // the call is ours now
}

void DbusMenu::answer_about_to_show(GDBusMessage* call) {
    const bool changed = rebuild();
    logger()->debug("AboutToShow: the menu {}", changed ? "changed" : "was current");
    if (g_dbus_message_get_flags(call) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) return;
    GDBusMessage* reply = g_dbus_message_new_method_reply(call);
    g_dbus_message_set_body(reply, g_variant_new("(b)", changed));
    GError* error = nullptr;
    if (!g_dbus_connection_send_message(bus_, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error)) {
        logger()->debug("cannot answer AboutToShow: {}", error ? error->message : "unknown error");
        g_clear_error(&error);
    }
    g_object_unref(reply);
}

}  // namespace trellin::platform::linux_shell
