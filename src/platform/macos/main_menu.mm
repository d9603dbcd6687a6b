#include "platform/macos/main_menu.h"

#include "platform/macos/objc_memory.h"

namespace trellin::platform::macos {
namespace {

NSMenuItem* add_item(NSMenu* menu, NSString* title, SEL action, NSString* key) {
    NSMenuItem* item = TR_AUTORELEASE([[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key]);
    [menu addItem:item];
    return item;
}

// A top-level entry of the main menu holding `submenu`.
void add_submenu(NSMenu* main, NSMenu* submenu) {
    NSMenuItem* holder = add_item(main, [submenu title], NULL, @"");
    [holder setSubmenu:submenu];
}

}  // namespace

NSMenu* make_main_menu(id quit_target, SEL quit_action) {
    NSMenu* main = TR_AUTORELEASE([[NSMenu alloc] initWithTitle:@"Trellin"]);

    NSMenu* app = TR_AUTORELEASE([[NSMenu alloc] initWithTitle:@"Trellin"]);
    NSMenuItem* quit = add_item(app, @"Quit Trellin", quit_action, @"q");
    [quit setTarget:quit_target];
    add_submenu(main, app);

    NSMenu* file = TR_AUTORELEASE([[NSMenu alloc] initWithTitle:@"File"]);
    add_item(file, @"Close", @selector(performClose:), @"w");
    add_submenu(main, file);

    NSMenu* edit = TR_AUTORELEASE([[NSMenu alloc] initWithTitle:@"Edit"]);
    add_item(edit, @"Copy", @selector(copy:), @"c");
    add_submenu(main, edit);
    return main;
}

}  // namespace trellin::platform::macos
