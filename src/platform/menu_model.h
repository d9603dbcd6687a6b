#pragma once
// The platform-neutral status menu: an ordered tree of entries that every
// shell renders the same way.
#include <string>
#include <utility>
#include <vector>

namespace trellin::platform {

struct MenuEntry {
    enum class Kind { action, disabled, separator, submenu, quit };

    Kind kind = Kind::action;
    std::string title;
    std::string id;        // action entries only: the menu item id
    bool enabled = true;   // action entries only
    bool checked = false;  // action entries only
    std::vector<MenuEntry> children;  // submenu entries only

    bool operator==(const MenuEntry&) const = default;

    static MenuEntry action(std::string title, std::string id, bool enabled = true,
                            bool checked = false) {
        return {Kind::action, std::move(title), std::move(id), enabled, checked, {}};
    }
    static MenuEntry disabled(std::string title) {
        return {Kind::disabled, std::move(title), {}, false, false, {}};
    }
    static MenuEntry separator() { return {Kind::separator, {}, {}, true, false, {}}; }
    static MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
        return {Kind::submenu, std::move(title), {}, true, false, std::move(children)};
    }
    static MenuEntry quit() { return {Kind::quit, "Quit", {}, true, false, {}}; }
};

using Menu = std::vector<MenuEntry>;

}  // namespace trellin::platform
