// When searches happen: back-off while nothing is found, resets, merging of
// triggers, network changes and an active target that stops answering. The
// search itself is replaced by a fake that takes 2 s on the manual clock.
#include "app/household/discovery_schedule.h"

#include "common/clock.h"
#include "common/runtime.h"
#include "log/log.h"
#include "platform/headless/headless_shell.h"
#include "support/eventually.h"
#include "support/on_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

namespace trellin::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class ScheduleTest : public ::testing::Test {
protected:
    ScheduleTest() {
        char pattern[] = "/tmp/homes-schedule-XXXXXX";
        root_ = ::mkdtemp(pattern);
        app_ = std::make_shared<App>(shell_, clock_, runtime_, config::SettingsFile(root_), config::AppConfig{});
        app_->set_search([this](AppHandle app, SearchTrigger trigger) -> boost::asio::awaitable<bool> {
            const auto started = clock_.now();
            {
                std::lock_guard lock(mutex_);
                searches_.push_back({started - start_, trigger});
            }
            ++running_;
            co_await app->sleep(kSearchTime);  // the SSDP window, on the manual clock
            --running_;
            overlapped_ = overlapped_ || running_ > 0;
            co_return find_.load();
        });
    }

    ~ScheduleTest() override {
        runtime_.stop();
        clock_.drop_sleepers();
        std::filesystem::remove_all(root_);
    }

    struct Search {
        Clock::duration at;  // since the test started
        SearchTrigger trigger;
        bool operator==(const Search&) const = default;
    };

    std::vector<Search> searches() {
        std::lock_guard lock(mutex_);
        return searches_;
    }
    std::size_t count() { return searches().size(); }

    void settle(std::size_t sleepers) {
        ASSERT_TRUE(test::eventually([&] { return clock_.sleepers() == sleepers; }))
            << "sleepers " << clock_.sleepers() << ", expected " << sleepers;
    }
    bool searching() {
        return test::on_core(*app_, [](App& app) { return app.state().discovery.searching; });
    }
    void poll_outcome(const Result<>& outcome) {
        test::on_core(*app_, [&](App& app) { note_target_poll(app.shared_from_this(), outcome); });
    }
    void network_changes(int n) {
        test::on_core(*app_, [n](App& app) {
            for (int i = 0; i < n; ++i) network_changed(app.shared_from_this());
        });
    }
    // The search that woke has ended, not only its sleep.
    void wait_idle() {
        ASSERT_TRUE(test::eventually([&] { return !searching(); }));
    }
    // Runs the clock to its next deadline.
    void step(std::size_t sleepers_after) {
        auto next = clock_.next_deadline();
        ASSERT_TRUE(next);
        clock_.advance(*next - clock_.now());
        settle(sleepers_after);
    }

    static constexpr auto kSearchTime = 2s;
    log::Capture log_;
    platform::HeadlessShell shell_;
    ManualClock clock_;
    Runtime runtime_{2};
    std::filesystem::path root_;
    AppHandle app_;
    const Clock::time_point start_ = clock_.now();
    std::mutex mutex_;
    std::vector<Search> searches_;
    std::atomic<int> running_{0};
    std::atomic<bool> overlapped_{false};
    std::atomic<bool> find_{false};
};

TEST(Backoff, DoublesFromFiveSecondsUpToAMinute) {
    std::vector<long> seconds;
    for (unsigned n = 1; n <= 7; ++n) {
        seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(backoff_delay(n)).count());
    }
    EXPECT_THAT(seconds, ElementsAre(5, 10, 20, 40, 60, 60, 60));
    EXPECT_EQ(backoff_delay(1000), Clock::duration(kMaxBackoff));
}

TEST_F(ScheduleTest, NothingFoundSearchesAgainWithAGrowingBackoffUntilSomethingIsFound) {
    request_search(app_, SearchTrigger::start);
    settle(1);  // the search
    for (int i = 0; i < 6; ++i) {
        step(1);  // the search ends; its back-off sleeps
        step(1);  // the back-off ends; the next search runs
    }
    find_ = true;  // the seventh search finds the household
    step(0);       // nothing sleeps, nothing is searched any more
    std::vector<long> at;
    for (const auto& s : searches()) at.push_back(std::chrono::duration_cast<std::chrono::seconds>(s.at).count());
    // Each back-off counts from the end of the 2 s search.
    EXPECT_THAT(at, ElementsAre(0, 7, 19, 41, 83, 145, 207));
    EXPECT_EQ(searches()[1].trigger, SearchTrigger::backoff);
    EXPECT_FALSE(overlapped_);
}

class BackoffReset : public ScheduleTest, public ::testing::WithParamInterface<SearchTrigger> {};

TEST_P(BackoffReset, SearchesAtOnceAndStartsTheBackoffAgainAtFiveSeconds) {
    request_search(app_, SearchTrigger::start);
    settle(1);
    step(1);  // 5 s back-off
    step(1);
    step(1);  // 10 s back-off pending
    ASSERT_EQ(*clock_.next_deadline() - clock_.now(), Clock::duration(10s));
    request_search(app_, GetParam());  // at once; the pending back-off is dropped
    settle(2);
    step(2);  // the search ends: 5 s from now, not the 10 s still sleeping
    ASSERT_EQ(*clock_.next_deadline() - clock_.now(), Clock::duration(5s));
    step(2);  // the new back-off searches; the dropped one still sleeps
    step(2);  // that search ends
    step(1);  // the dropped back-off wakes and does nothing
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(searches()[2].trigger, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Triggers, BackoffReset,
                         ::testing::Values(SearchTrigger::refresh, SearchTrigger::announcement,
                                           SearchTrigger::household_changed));

TEST_F(ScheduleTest, ASearchInProgressAbsorbsTriggersButNotANetworkChange) {
    request_search(app_, SearchTrigger::start);
    settle(1);
    for (auto trigger : {SearchTrigger::refresh, SearchTrigger::target_lost, SearchTrigger::announcement,
                         SearchTrigger::backoff, SearchTrigger::refresh}) {
        request_search(app_, trigger);
    }
    ASSERT_TRUE(test::eventually(
        [&] { return test::on_core(*app_, [](App& app) { return app.state().discovery.searches_started; }) == 1; }));
    // Two network changes: their interfaces were not searched; one more search covers both.
    network_changes(2);
    settle(2);  // the search and the settling time
    find_ = true;
    step(1);  // 1 s: the change has settled, the search still runs and owes another
    step(1);  // the search ends; the owed one starts at once
    step(0);
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(searches()[1].trigger, SearchTrigger::network_changed);
    EXPECT_EQ(searches()[1].at, Clock::duration(2s));
    EXPECT_FALSE(overlapped_);
}

TEST_F(ScheduleTest, ANetworkChangeIsSearchedWithinTwoSeconds) {
    find_ = true;
    network_changes(2);  // a burst of changes is one search
    settle(1);
    step(1);
    step(0);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(searches()[0].trigger, SearchTrigger::network_changed);
    EXPECT_LE(searches()[0].at, Clock::duration(2s));
}

constexpr std::string_view kLostTarget = "The active target does not answer; searching for it";

TEST_F(ScheduleTest, ThreeUnreachablePollsInARowSearchForTheTarget) {
    find_ = true;
    const Result<> answered;
    const Result<> refused = fail(ErrorKind::transport, "Connection refused");
    const Result<> timed_out = fail(ErrorKind::timeout, "timed out");
    const Result<> fault = fail(ErrorKind::upnp_fault, "UPnP error 701", 701);

    poll_outcome(refused);
    poll_outcome(timed_out);
    poll_outcome(answered);  // the count starts again
    poll_outcome(refused);
    poll_outcome(fault);  // the speaker answered: not lost
    poll_outcome(refused);
    poll_outcome(timed_out);
    // A search is asked for (and logged) within the call; it starts later.
    EXPECT_EQ(log_.count(kLostTarget), 0u);
    poll_outcome(refused);  // the third in a row
    EXPECT_EQ(log_.count(kLostTarget), 1u);
    ASSERT_TRUE(test::eventually([&] { return count() == 1; }));
    EXPECT_EQ(searches()[0].trigger, SearchTrigger::target_lost);
    settle(1);
    step(0);
    wait_idle();
    // Still gone: no search for every failure, one every twelve more.
    for (int i = 0; i < 11; ++i) poll_outcome(refused);
    EXPECT_EQ(log_.count(kLostTarget), 1u);
    poll_outcome(refused);
    EXPECT_EQ(log_.count(kLostTarget), 2u);
    ASSERT_TRUE(test::eventually([&] { return count() == 2; }));
}

}  // namespace
}  // namespace trellin::app
