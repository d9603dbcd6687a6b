#include "platform/linux/menu_render.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>

#include <array>

namespace trellin::platform::linux_shell {
namespace {

// Carried by each rendered entry's "item-activated" handler.
struct ItemClick {
    std::shared_ptr<const MenuActions> actions;
    MenuEntry::Kind kind;
    std::string id;
    bool enabled;
};

void on_item_activated(DbusmenuMenuitem*, guint /*timestamp*/, gpointer data) {
    const auto* click = static_cast<const ItemClick*>(data);
    // dbusmenu delivers clicks on disabled entries too.
    if (!click->enabled) return;
    if (click->kind == MenuEntry::Kind::quit) {
        if (click->actions->quit) click->actions->quit();
    } else {
        if (click->actions->chosen) click->actions->chosen(click->id);
    }
}

void free_item_click(gpointer data, GClosure*) { delete static_cast<ItemClick*>(data); }

void connect_click(DbusmenuMenuitem* item, const MenuEntry& entry, bool enabled,
                   const std::shared_ptr<const MenuActions>& actions) {
    auto* click = new ItemClick{actions, entry.kind, entry.id, enabled};
    g_signal_connect_data(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), click,
                          free_item_click, GConnectFlags{});
}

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
            dbusmenu_menuitem_property_set_int(
                item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                entry.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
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
            g_object_unref(rendered);
        }
        break;
    case MenuEntry::Kind::quit:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, escape_label(entry.title).c_str());
        connect_click(item, entry, true, actions);
        break;
    }
    return item;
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
    GList* old = dbusmenu_menuitem_take_children(root);
    g_list_free_full(old, g_object_unref);
    for (const auto& entry : menu) {
        DbusmenuMenuitem* item = render_entry(entry, actions);
        dbusmenu_menuitem_child_append(root, item);
        g_object_unref(item);
    }
}

}  // namespace trellin::platform::linux_shell
