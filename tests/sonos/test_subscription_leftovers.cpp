// A subscription given up while its player was offline, against the simulated
// household (private network namespace): the player keeps it and sends on
// once back; its first NOTIFY is answered and the subscription ended by one
// UNSUBSCRIBE. The table's own clock is a ManualClock.
#include "sim/household.h"
#include "sonos/event_listener.h"
#include "sonos/gena.h"
#include "sonos/soap.h"
#include "support/eventually.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace trellin::sonos {
namespace {

namespace net = boost::asio;
using namespace std::chrono_literals;

std::size_t answered(const std::vector<sim::NotifyRecord>& sent, unsigned status) {
    return std::ranges::count_if(sent, [&](const sim::NotifyRecord& n) { return n.status == status; });
}

class Leftover : public ::testing::Test {
protected:
    void SetUp() override {
        home_.start();
        EventListener::Options options;
        // The program follows no player now: only the leftover's is heard.
        options.accept_peer = [](std::string) -> net::awaitable<bool> { co_return false; };
        options.leftovers = leftovers_;
        options.unsubscribe_leftover = [this](LeftoverSubscription sub) {
            std::lock_guard lock(mutex_);
            handed_over_.push_back(std::move(sub));
        };
        auto started = EventListener::start(
            io_.get_executor(), [](EventNotification) -> net::awaitable<unsigned> { co_return 412u; },
            std::move(options));
        ASSERT_TRUE(started) << started.error().message;
        listener_ = std::move(*started);
        thread_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        if (listener_) listener_->stop();
        work_.reset();
        if (thread_.joinable()) thread_.join();
    }

    std::vector<LeftoverSubscription> handed_over() {
        std::lock_guard lock(mutex_);
        return handed_over_;
    }

    sim::Household home_{sim::make_household(1)};
    const std::string ip_ = home_.ip_of("Room 01");
    HttpClient http_{kSoapClientOptions};
    ManualClock clock_;
    std::shared_ptr<LeftoverSubscriptions> leftovers_ = std::make_shared<LeftoverSubscriptions>(clock_);
    net::io_context io_;
    net::executor_work_guard<net::io_context::executor_type> work_ = net::make_work_guard(io_);
    std::shared_ptr<EventListener> listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<LeftoverSubscription> handed_over_;
};

TEST_F(Leftover, ThePlayerBackOnlineGetsOneUnsubscribe) {
    auto sub = test::run_async(
        gena_subscribe(http_, ip_, kRenderingControlEvents, listener_->port(), "/event", 1800s, 2000ms));
    ASSERT_TRUE(sub) << sub.error().message;
    ASSERT_TRUE(test::eventually([&] { return answered(home_.notifications(), 0) >= 1; }))
        << "the first event is refused unread: the program follows nobody";

    home_.set_offline("Room 01", true);
    auto gone = test::run_async(gena_unsubscribe(http_, ip_, kRenderingControlEvents, sub->sid, 2000ms));
    ASSERT_FALSE(gone) << "the player is offline";
    leftovers_->keep(sub->sid, ip_, kRenderingControlEvents, sub->timeout);
    EXPECT_EQ(home_.subscriptions("Room 01"), 1u) << "the player still holds it";

    home_.set_volume("Room 01", 35);  // changed while away: sent once it is back
    const auto before = home_.notifications().size();
    home_.set_offline("Room 01", false);
    ASSERT_TRUE(test::eventually([&] { return handed_over().size() == 1; }));
    ASSERT_TRUE(test::eventually([&] { return home_.notifications().size() == before + 1; }));
    EXPECT_EQ(home_.notifications().back().status, 200u);
    const LeftoverSubscription left = handed_over().front();
    EXPECT_EQ(left.sid, sub->sid);
    EXPECT_EQ(left.ip, ip_);

    // What the program does with it.
    auto ended = test::run_async(gena_unsubscribe(http_, left.ip, left.event_path, left.sid, 2000ms));
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(home_.subscriptions("Room 01"), 0u);
    EXPECT_FALSE(leftovers_->holds_peer(ip_));
    home_.set_volume("Room 01", 40);
    EXPECT_EQ(home_.notifications().size(), before + 1) << "nothing more is sent";
}

TEST_F(Leftover, A412DoesNotEndItAtThePlayer) {
    // Heard, but not the program's: every NOTIFY gets 412, and the player
    // sends the next change all the same.
    EventListener::Options options;
    options.accept_peer = [](std::string) -> net::awaitable<bool> { co_return true; };
    auto open = EventListener::start(
        io_.get_executor(), [](EventNotification) -> net::awaitable<unsigned> { co_return 412u; }, std::move(options));
    ASSERT_TRUE(open) << open.error().message;
    auto sub =
        test::run_async(gena_subscribe(http_, ip_, kRenderingControlEvents, (*open)->port(), "/event", 1800s, 2000ms));
    ASSERT_TRUE(sub) << sub.error().message;
    for (int volume : {30, 31, 32}) home_.set_volume("Room 01", volume);
    // The first event and one a change.
    EXPECT_TRUE(test::eventually([&] { return answered(home_.notifications(), 412) == 4; }));
    EXPECT_EQ(home_.subscriptions("Room 01"), 1u);
    (*open)->stop();
}

}  // namespace
}  // namespace trellin::sonos
