// The login item's state from each value of SMAppService.status.
#include "platform/macos/login_item_state.h"

#include <gtest/gtest.h>

namespace trellin::platform::macos {
namespace {

TEST(LoginItemState, EachServiceStatus) {
    struct Case {
        const char* what;
        NSInteger status;
        LoginItemStatus state;
    } cases[] = {
        {"notRegistered", 0, LoginItemStatus::not_registered},
        {"enabled", 1, LoginItemStatus::enabled},
        {"requiresApproval", 2, LoginItemStatus::requires_approval},
        {"notFound", 3, LoginItemStatus::not_found},
        {"a later one", 4, LoginItemStatus::not_found},
        {"nonsense", -1, LoginItemStatus::not_found},
    };
    for (const Case& c : cases) EXPECT_EQ(login_item_state(c.status), c.state) << c.what;
}

}  // namespace
}  // namespace trellin::platform::macos
