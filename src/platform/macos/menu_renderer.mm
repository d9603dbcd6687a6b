#include "platform/macos/menu_renderer.h"

#include "platform/macos/ns_text.h"
#include "platform/macos/objc_memory.h"

#include <utility>

@implementation TRMenuTarget

- (id)initWithActions:(trellin::platform::macos::MenuActions)actions {
    self = [super init];
    if (self != nil) actions_ = std::move(actions);
    return self;
}

- (NSInteger)addMenuItemId:(const std::string&)menuItemId {
    ids_.push_back(menuItemId);
    return static_cast<NSInteger>(ids_.size() - 1);
}

- (void)handleAction:(id)sender {
    if (![sender isKindOfClass:[NSMenuItem class]]) return;
    // AppKit does not promise to hold back a disabled item's action (a key
    // equivalent, performActionForItemAtIndex:): the core's enabled flag is
    // kept here.
    if (![(NSMenuItem*)sender isEnabled]) return;
    NSInteger tag = [(NSMenuItem*)sender tag];
    if (tag < 0 || static_cast<std::size_t>(tag) >= ids_.size()) return;
    if (actions_.chosen) actions_.chosen(ids_[static_cast<std::size_t>(tag)]);
}

- (void)handleQuit:(id)sender {
    (void)sender;
    if (actions_.quit) actions_.quit();
}

@end

namespace trellin::platform::macos {
namespace {

NSMenu* new_menu(NSString* title) {
    NSMenu* menu = TR_AUTORELEASE([[NSMenu alloc] initWithTitle:title]);
    [menu setAutoenablesItems:NO];
    return menu;
}

NSMenuItem* new_item(const std::string& title, SEL action, NSString* key) {
    return TR_AUTORELEASE([[NSMenuItem alloc] initWithTitle:ns_text(title) action:action keyEquivalent:key]);
}

void add_entries(NSMenu* menu, const Menu& entries, TRMenuTarget* target) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::action:
        case MenuEntry::Kind::checkbox:
        case MenuEntry::Kind::radio: {
            NSMenuItem* item = new_item(entry.title, @selector(handleAction:), @"");
            [item setTarget:target];
            [item setTag:[target addMenuItemId:entry.id]];
            [item setEnabled:entry.enabled];
            // A check mark for both kinds: AppKit menus mark the chosen one
            // of a group with the same check mark as a switched-on setting.
            bool on = entry.kind != MenuEntry::Kind::action && entry.checked;
            [item setState:on ? NSControlStateValueOn : NSControlStateValueOff];
            [menu addItem:item];
            break;
        }
        case MenuEntry::Kind::disabled: {
            NSMenuItem* item = new_item(entry.title, NULL, @"");
            [item setEnabled:NO];
            [menu addItem:item];
            break;
        }
        case MenuEntry::Kind::separator: [menu addItem:[NSMenuItem separatorItem]]; break;
        case MenuEntry::Kind::submenu: {
            NSMenuItem* item = new_item(entry.title, NULL, @"");
            NSMenu* submenu = new_menu(ns_text(entry.title));
            add_entries(submenu, entry.children, target);
            [item setSubmenu:submenu];
            [item setEnabled:entry.enabled];
            [menu addItem:item];
            break;
        }
        case MenuEntry::Kind::quit: {
            NSMenuItem* item = new_item(entry.title, @selector(handleQuit:), @"q");
            [item setTarget:target];
            [menu addItem:item];
            break;
        }
        }
    }
}

}  // namespace

NSMenu* render_menu(const Menu& menu, TRMenuTarget* target) {
    NSMenu* root = new_menu(@"");
    add_entries(root, menu, target);
    return root;
}

}  // namespace trellin::platform::macos
