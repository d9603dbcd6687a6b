#pragma once
// The platform-neutral status menu: an ordered tree of entries that every
// shell renders the same way.
#include <string>
#include <utility>
#include <vector>

namespace trellin::platform {

struct MenuEntry {
    // What the entry is, so a shell renders it without looking at its id:
    // checkbox entries toggle something on or off (a setting, or whether a
    // room plays in the group); radio entries are one choice among their
    // siblings of the same kind; `checked` is the state of both.
    enum class Kind { action, checkbox, radio, disabled, separator, submenu, quit };

    Kind kind = Kind::action;
    std::string title;
    std::string id;                   // action, checkbox and radio entries: the menu item id
    bool enabled = true;              // action, checkbox, radio and submenu entries
    bool checked = false;             // checkbox and radio entries
    std::vector<MenuEntry> children;  // submenu entries only

    bool operator==(const MenuEntry&) const = default;

    // Choosing it sends its id to the core.
    bool has_id() const { return kind == Kind::action || kind == Kind::checkbox || kind == Kind::radio; }

    static MenuEntry action(std::string title, std::string id, bool enabled = true) {
        return {Kind::action, std::move(title), std::move(id), enabled, false, {}};
    }
    static MenuEntry checkbox(std::string title, std::string id, bool checked, bool enabled = true) {
        return {Kind::checkbox, std::move(title), std::move(id), enabled, checked, {}};
    }
    static MenuEntry radio(std::string title, std::string id, bool checked, bool enabled = true) {
        return {Kind::radio, std::move(title), std::move(id), enabled, checked, {}};
    }
    static MenuEntry disabled(std::string title) { return {Kind::disabled, std::move(title), {}, false, false, {}}; }
    static MenuEntry separator() { return {Kind::separator, {}, {}, true, false, {}}; }
    static MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
        return {Kind::submenu, std::move(title), {}, true, false, std::move(children)};
    }
    static MenuEntry quit() { return {Kind::quit, "Quit", {}, true, false, {}}; }
};

using Menu = std::vector<MenuEntry>;

}  // namespace trellin::platform
