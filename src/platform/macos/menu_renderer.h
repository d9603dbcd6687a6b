#pragma once
// Renders the core's menu model as an NSMenu. Every menu is built whole at the
// moment it opens; the ids of its entries live in the target that receives
// the clicks, so an id reaches the core byte for byte as the core made it.
#import <AppKit/AppKit.h>

#include "platform/menu_model.h"

#include <functional>
#include <string>
#include <vector>

namespace trellin::platform::macos {

// What a click on a rendered entry does.
struct MenuActions {
    std::function<void(const std::string& id)> chosen;  // an action, checkbox or radio entry
    std::function<void()> quit;                         // the Quit entry
};

}  // namespace trellin::platform::macos

// The target of every entry of one rendered menu. Keep it as long as the
// menu is shown: NSMenuItem does not retain its target.
@interface TRMenuTarget : NSObject {
    trellin::platform::macos::MenuActions actions_;
    std::vector<std::string> ids_;  // an item's tag is its id's index here
}
- (id)initWithActions:(trellin::platform::macos::MenuActions)actions;
// The index that an item's tag carries for `menuItemId`.
- (NSInteger)addMenuItemId:(const std::string&)menuItemId;
// Sends the id of `sender`, an enabled item of this target's menu.
- (void)handleAction:(id)sender;
- (void)handleQuit:(id)sender;
@end

namespace trellin::platform::macos {

// A new menu (autoreleased) for `menu`; clicks go to `target`. Every menu,
// root and submenus, enables items exactly as the model says.
NSMenu* render_menu(const Menu& menu, TRMenuTarget* target);

}  // namespace trellin::platform::macos
