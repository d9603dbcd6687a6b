#include "platform/macos/status_click.h"

#include "platform/macos/gnustep_compat.h"

namespace trellin::platform::macos {

StatusClick classify_status_click(NSEventType type, NSEventModifierFlags modifiers) {
    switch (type) {
    case NSEventTypeRightMouseUp:
    case NSEventTypeRightMouseDown: return StatusClick::menu;
    case NSEventTypeLeftMouseUp:
    case NSEventTypeLeftMouseDown:
        return (modifiers & NSEventModifierFlagControl) != 0 ? StatusClick::menu : StatusClick::play_pause;
    default: return StatusClick::none;
    }
}

StatusClick classify_status_click(NSEvent* event) {
    if (event == nil) return StatusClick::none;
    return classify_status_click([event type], [event modifierFlags]);
}

NSEventMask status_click_mask() { return NSEventMaskLeftMouseUp | NSEventMaskRightMouseUp; }

}  // namespace trellin::platform::macos
