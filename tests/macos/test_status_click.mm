// What a click on the status item means, by the event that sent the action.
#include "platform/macos/status_click.h"

#include "platform/macos/gnustep_compat.h"

#include <gtest/gtest.h>

namespace trellin::platform::macos {
namespace {

TEST(StatusClick, EventTypeAndControlKey) {
    const NSEventModifierFlags control = NSEventModifierFlagControl;
    struct Case {
        const char* what;
        NSEventType type;
        NSEventModifierFlags modifiers;
        StatusClick click;
    } cases[] = {
        {"left", NSEventTypeLeftMouseUp, 0, StatusClick::play_pause},
        {"left with Control", NSEventTypeLeftMouseUp, control, StatusClick::menu},
        {"left with Control and Shift", NSEventTypeLeftMouseUp, control | NSEventModifierFlagShift, StatusClick::menu},
        {"left with Shift", NSEventTypeLeftMouseUp, NSEventModifierFlagShift, StatusClick::play_pause},
        {"right", NSEventTypeRightMouseUp, 0, StatusClick::menu},
        {"right with Control", NSEventTypeRightMouseUp, control, StatusClick::menu},
        {"left, pressed", NSEventTypeLeftMouseDown, 0, StatusClick::play_pause},
        {"right, pressed", NSEventTypeRightMouseDown, 0, StatusClick::menu},
        {"a key", NSEventTypeKeyDown, 0, StatusClick::none},
        {"a key with Control", NSEventTypeKeyDown, control, StatusClick::none},
        {"scrolling", NSEventTypeScrollWheel, 0, StatusClick::none},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_status_click(c.type, c.modifiers), c.click) << c.what;
    EXPECT_EQ(classify_status_click(nil), StatusClick::none);
}

}  // namespace
}  // namespace trellin::platform::macos
