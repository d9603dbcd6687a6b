#pragma once
// Renders the platform-neutral menu model onto libdbusmenu items. Pure apart
// from libdbusmenu's in-memory objects: needs no bus, so tests inspect the
// result directly.
#include "platform/menu_model.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace trellin::platform::linux_shell {

// What a click on a rendered entry does.
struct MenuActions {
    std::function<void(const std::string& id)> chosen;  // an enabled action entry
    std::function<void()> quit;                         // the quit entry
};

// dbusmenu reads "_" as the access-key marker; doubling it shows the
// underscore itself, so a room called "Kid_Room" reads as written.
std::string escape_label(std::string_view title);

// Replaces every child of `root` with the rendering of `menu`: every item
// gets a new id.
void render_menu(DbusmenuMenuitem* root, const Menu& menu, std::shared_ptr<const MenuActions> actions);

// Brings `root`, rendered from `shown`, to `fresh`. Where only titles, states
// and checks differ, the items are changed in place and keep their ids, so
// an open menu stays open and a click sent just before the change still
// reaches its entry; any other change renders the menu anew.
void update_menu(DbusmenuMenuitem* root, const Menu& shown, const Menu& fresh,
                 std::shared_ptr<const MenuActions> actions);

}  // namespace trellin::platform::linux_shell
