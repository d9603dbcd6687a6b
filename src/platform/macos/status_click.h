#pragma once
// What a click on the status item means. The button sends its action on the
// left and the right mouse button's release, and the action tells them apart
// by the event that sent it: the right button, or the left one with Control
// held, opens the menu (as everywhere on a Mac); the left one plays or pauses.
#import <AppKit/AppKit.h>

namespace trellin::platform::macos {

enum class StatusClick { none, play_pause, menu };

StatusClick classify_status_click(NSEventType type, NSEventModifierFlags modifiers);
// The same for the event being handled; none without one.
StatusClick classify_status_click(NSEvent* event);

// The events on which the button sends its action.
NSEventMask status_click_mask();

}  // namespace trellin::platform::macos
