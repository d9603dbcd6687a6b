#include "platform/linux/dbus_menu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace trellin::platform::linux_shell {

DbusMenu::DbusMenu(const std::string& object_path)
    : server_(dbusmenu_server_new(object_path.c_str())), root_(dbusmenu_menuitem_new()) {
    g_signal_connect(root_, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(&DbusMenu::on_about_to_show), this);
    dbusmenu_server_set_root(server_, root_);
}

DbusMenu::~DbusMenu() {
    g_signal_handlers_disconnect_by_data(root_, this);
    g_object_unref(server_);
    g_object_unref(root_);
}

void DbusMenu::set_source(std::function<Menu()> build, MenuActions actions) {
    build_ = std::move(build);
    actions_ = std::make_shared<const MenuActions>(std::move(actions));
    rebuild();
}

void DbusMenu::rebuild() {
    if (!build_) return;
    render_menu(root_, build_(), actions_);
}

gboolean DbusMenu::on_about_to_show(DbusmenuMenuitem*, gpointer self) {
    static_cast<DbusMenu*>(self)->rebuild();
    return FALSE;
}

}  // namespace trellin::platform::linux_shell
