// The table of given-up subscriptions, on a clock moved by hand.
#include "sonos/leftover_subscriptions.h"

#include <gtest/gtest.h>

#include <string>

namespace trellin::sonos {
namespace {

using namespace std::chrono_literals;

// Checks a table of event subscriptions, each found by its SID together with the player's address
// and handed out once at most. The fixture gives the table a clock that moves only when a test
// advances it, so expiry is exact to the second and nothing sleeps. Entries go in through keep and
// leave through claim, by expiry, or when a full table needs the room.
constexpr const char* kPath = "/MediaRenderer/AVTransport/Event";

class Leftovers : public ::testing::Test {
protected:
    // Must stay above the table, which is built on it: members are initialized in the order they
    // are declared.
    ManualClock clock_;
    LeftoverSubscriptions table_{clock_};
};

TEST_F(Leftovers, ClaimedOnceByItsOwnPlayerOnly) {
    table_.keep("uuid:A_sub1", "127.0.0.2", kPath, 1800s);
    EXPECT_TRUE(table_.holds_peer("127.0.0.2"));
    EXPECT_FALSE(table_.holds_peer("127.0.0.3"));
    EXPECT_FALSE(table_.claim("uuid:A_sub1", "127.0.0.3")) << "another sender";
    EXPECT_FALSE(table_.claim("uuid:A_sub2", "127.0.0.2")) << "another SID";
    // Succeeds only if the two refused claims above left the entry in place.
    auto claimed = table_.claim("uuid:A_sub1", "127.0.0.2");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->event_path, kPath);
    EXPECT_EQ(claimed->expires, clock_.now() + 1800s);
    EXPECT_FALSE(table_.claim("uuid:A_sub1", "127.0.0.2")) << "one UNSUBSCRIBE, not one a NOTIFY";
    EXPECT_FALSE(table_.holds_peer("127.0.0.2"));
}

TEST_F(Leftovers, GoneAtTheTimeoutTheyWereGranted) {
    table_.keep("uuid:A_sub1", "127.0.0.2", kPath, 300s);
    table_.keep("uuid:B_sub1", "127.0.0.3", kPath, 1800s);
    clock_.advance(299s);
    EXPECT_EQ(table_.size(), 2u);
    // 299 s + 1 s reaches the grant exactly, and that already counts as expired.
    clock_.advance(1s);
    EXPECT_EQ(table_.size(), 1u);
    EXPECT_FALSE(table_.holds_peer("127.0.0.2"));
    EXPECT_FALSE(table_.claim("uuid:A_sub1", "127.0.0.2")) << "the player has dropped it too";
    EXPECT_TRUE(table_.holds_peer("127.0.0.3"));
}

TEST_F(Leftovers, KeptAgainUntilItsOwnExpiryWhenTheUnsubscribeFailsAgain) {
    table_.keep("uuid:A_sub1", "127.0.0.2", kPath, 600s);
    clock_.advance(100s);
    auto claimed = table_.claim("uuid:A_sub1", "127.0.0.2");
    ASSERT_TRUE(claimed);
    // A claimed entry carries its absolute expiry, so putting it back at 100 s starts no new 600
    // s: it is still held at 100 + 499 = 599 s and gone at 600 s.
    table_.keep(*claimed);
    clock_.advance(499s);
    EXPECT_TRUE(table_.holds_peer("127.0.0.2"));
    clock_.advance(1s);
    EXPECT_FALSE(table_.holds_peer("127.0.0.2"));
    table_.keep(*claimed);
    EXPECT_EQ(table_.size(), 0u) << "already expired: not kept";
}

TEST_F(Leftovers, TheSameSidIsReplacedAndTheTableIsBounded) {
    table_.keep("uuid:A_sub1", "127.0.0.2", kPath, 10s);
    table_.keep("uuid:A_sub1", "127.0.0.2", kPath, 20s);
    EXPECT_EQ(table_.size(), 1u);
    table_.keep("", "127.0.0.2", kPath, 20s);
    EXPECT_EQ(table_.size(), 1u) << "no SID, nothing to answer";
    // A_sub1 ends at 20 s, these at 100 s and later. The last of them is one too many, so a single
    // entry is dropped: the one that ends first.
    for (std::size_t i = 0; i < LeftoverSubscriptions::kLimit; ++i) {
        table_.keep("uuid:B_sub" + std::to_string(i), "127.0.0.3", kPath, 100s + std::chrono::seconds(i));
    }
    EXPECT_EQ(table_.size(), LeftoverSubscriptions::kLimit);
    EXPECT_FALSE(table_.claim("uuid:A_sub1", "127.0.0.2")) << "the first to expire made room";
    EXPECT_TRUE(table_.claim("uuid:B_sub0", "127.0.0.3"));
}

}  // namespace
}  // namespace trellin::sonos
