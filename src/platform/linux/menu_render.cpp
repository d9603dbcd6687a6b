/*
 * Builds a tree of dbusmenu items from the menu model and later brings it up to date. A first
 * rendering creates each item and attaches a click record to those that can be chosen. An update
 * compares the old and new models: with the same shape it walks items and entries side by side and
 * patches what differs, otherwise it rebuilds the tree. One activation handler serves all items
 * and reads the record of the item that was clicked.
 */
#include "platform/linux/menu_render.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

#include <array>

namespace trellin::platform::linux_shell {
namespace {

// What a click on a rendered entry does. Kept on the item itself, so that an
// entry updated in place clicks as it now shows.
struct ItemClick {
    // Shared, so the callbacks live as long as some item can still be clicked.
    std::shared_ptr<const MenuActions> actions;
    MenuEntry::Kind kind;
    std::string id;
    bool enabled;
};

constexpr const char* kClickKey = "trellin-click";

void on_item_activated(DbusmenuMenuitem* item, guint /*timestamp*/, gpointer) {
    const auto* click = static_cast<const ItemClick*>(g_object_get_data(G_OBJECT(item), kClickKey));
    // dbusmenu delivers clicks on disabled entries too.
    if (!click || !click->enabled) return;
    if (click->kind == MenuEntry::Kind::quit) {
        if (click->actions->quit) click->actions->quit();
    } else {
        if (click->actions->chosen) click->actions->chosen(click->id);
    }
}

void connect_click(DbusmenuMenuitem* item, const MenuEntry& entry, bool enabled,
                   const std::shared_ptr<const MenuActions>& actions) {
    // The item owns its record: GLib runs the deleter when the item is finalized or the key is set
    // again.
    g_object_set_data_full(G_OBJECT(item), kClickKey, new ItemClick{actions, entry.kind, entry.id, enabled},
                           [](gpointer click) { delete static_cast<ItemClick*>(click); });
    // No user data is passed, as the handler finds the record on the item; patch_entry can
    // therefore change what a click does without reconnecting.
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), nullptr);
}

void set_toggle_state(DbusmenuMenuitem* item, bool checked) {
    dbusmenu_menuitem_property_set_int(
        item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
        checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
}

// Returns a new item whose reference belongs to the caller. Separators, disabled entries and
// submenus get no click record, so activating them does nothing.
DbusmenuMenuitem* render_entry(const MenuEntry& entry, const std::shared_ptr<const MenuActions>& actions) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    switch (entry.kind) {
    case MenuEntry::Kind::separator:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
        break;
    case MenuEntry::Kind::disabled:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(entry.title).c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, FALSE);
        break;
    case MenuEntry::Kind::action:
    case MenuEntry::Kind::checkbox:
    case MenuEntry::Kind::radio:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(entry.title).c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        if (entry.kind != MenuEntry::Kind::action) {
            dbusmenu_menuitem_property_set(
                item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                entry.kind == MenuEntry::Kind::radio ? DBUSMENU_MENUITEM_TOGGLE_RADIO : DBUSMENU_MENUITEM_TOGGLE_CHECK);
            set_toggle_state(item, entry.checked);
        }
        connect_click(item, entry, entry.enabled, actions);
        break;
    case MenuEntry::Kind::submenu:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(entry.title).c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        for (const auto& child : entry.children) {
            DbusmenuMenuitem* rendered = render_entry(child, actions);
            dbusmenu_menuitem_child_append(item, rendered);
            // The parent took its own reference on append; dropping ours leaves it the only owner.
            g_object_unref(rendered);
        }
        break;
    case MenuEntry::Kind::quit:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(entry.title).c_str());
        // Quit ignores entry.enabled and can be chosen at all times.
        connect_click(item, entry, true, actions);
        break;
    }
    return item;
}

// The same entries, in the same order and nesting, with the same ids: only
// titles, states and checks may differ.
bool same_shape(const Menu& a, const Menu& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A changed id forces a new rendering because patch_entry does not touch the id in the
        // click record: an item patched in place would still report the old one.
        if (a[i].kind != b[i].kind || a[i].id != b[i].id) return false;
        if (a[i].kind == MenuEntry::Kind::submenu && !same_shape(a[i].children, b[i].children)) return false;
    }
    return true;
}

// Sets what changed between two entries of the same shape on the item
// rendered for `was`.
void patch_entry(DbusmenuMenuitem* item, const MenuEntry& was, const MenuEntry& now) {
    if (now.kind == MenuEntry::Kind::separator) return;
    if (now.title != was.title) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(now.title).c_str());
    }
    // Disabled and quit entries have a fixed state, so a change of their enabled flag means
    // nothing here.
    const bool has_state = now.kind != MenuEntry::Kind::disabled && now.kind != MenuEntry::Kind::quit;
    if (has_state && now.enabled != was.enabled) {
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, now.enabled);
        // The record must follow the property, or an entry just greyed out would still act on a
        // click. A submenu has no record, hence the test.
        if (auto* click = static_cast<ItemClick*>(g_object_get_data(G_OBJECT(item), kClickKey))) {
            click->enabled = now.enabled;
        }
    }
    if ((now.kind == MenuEntry::Kind::checkbox || now.kind == MenuEntry::Kind::radio) && now.checked != was.checked) {
        set_toggle_state(item, now.checked);
    }
    if (now.kind == MenuEntry::Kind::submenu) {
        // The list belongs to the item and is not freed here. Items pair with entries by position,
        // and same_shape has already checked that both child lists are equally long.
        GList* child = dbusmenu_menuitem_get_children(item);
        for (std::size_t i = 0; i < now.children.size() && child; ++i, child = child->next) {
            patch_entry(DBUSMENU_MENUITEM(child->data), was.children[i], now.children[i]);
        }
    }
}

}  // namespace

std::string escape_label(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (char c : title) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

void render_menu(DbusmenuMenuitem* root, const Menu& menu, std::shared_ptr<const MenuActions> actions) {
    // Taking the children hands over the list along with its references, so both are released
    // here.
    GList* old = dbusmenu_menuitem_take_children(root);
    g_list_free_full(old, g_object_unref);
    for (const auto& entry : menu) {
        DbusmenuMenuitem* item = render_entry(entry, actions);
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
}

// `shown` must be the menu `root` was last brought to, since changes are found by comparing the
// models and not by reading the items. When items are patched in place, `actions` is not used:
// they keep the callbacks they were rendered with.
void update_menu(DbusmenuMenuitem* root, const Menu& shown, const Menu& fresh,
                 std::shared_ptr<const MenuActions> actions) {
    if (!same_shape(shown, fresh)) {
        render_menu(root, fresh, std::move(actions));
        return;
    }
    GList* child = dbusmenu_menuitem_get_children(root);
    for (std::size_t i = 0; i < fresh.size() && child; ++i, child = child->next) {
        patch_entry(DBUSMENU_MENUITEM(child->data), shown[i], fresh[i]);
    }
}

}  // namespace trellin::platform::linux_shell
