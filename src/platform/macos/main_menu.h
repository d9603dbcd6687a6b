#pragma once
// The application's main menu. A menu-bar app shows no menu bar of its own,
// but AppKit still matches key equivalents against the main menu while the
// app is active (the About window): ⌘Q quits, ⌘W closes the window, ⌘C copies.
#import <AppKit/AppKit.h>

namespace trellin::platform::macos {

// A new menu (autoreleased). Quit sends `quit_action` to `quit_target`
// (which must outlive the menu: NSMenuItem does not retain it); Close and
// Copy go to the first responder (performClose:, copy:).
NSMenu* make_main_menu(id quit_target, SEL quit_action);

}  // namespace trellin::platform::macos
