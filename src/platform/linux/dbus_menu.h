#pragma once
// The status menu over com.canonical.dbusmenu (libdbusmenu-glib). The layout
// is rebuilt from a fresh model each time a host is about to show the root
// menu, and whenever rebuild() is called. Main thread only.
#include "platform/linux/menu_render.h"
#include "platform/menu_model.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

typedef struct _DbusmenuServer DbusmenuServer;

namespace trellin::platform::linux_shell {

class DbusMenu {
public:
    explicit DbusMenu(const std::string& object_path);
    ~DbusMenu();
    DbusMenu(const DbusMenu&) = delete;
    DbusMenu& operator=(const DbusMenu&) = delete;

    // `build` gives a fresh model; clicks go to `actions`. Renders at once.
    void set_source(std::function<Menu()> build, MenuActions actions);
    void rebuild();

    DbusmenuMenuitem* root() const { return root_; }

private:
    static gboolean on_about_to_show(DbusmenuMenuitem*, gpointer self);

    DbusmenuServer* server_ = nullptr;
    DbusmenuMenuitem* root_ = nullptr;
    std::function<Menu()> build_;
    std::shared_ptr<const MenuActions> actions_;
};

}  // namespace trellin::platform::linux_shell
