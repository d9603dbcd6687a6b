/*
 * Each body goes through two parsing steps; if either fails the sender gets 400 and nothing is
 * kept, otherwise the change is stored and answered with 200. The sink's thread appends in take(),
 * while tests read through heard() and last(), which copy out under the same mutex. A listener
 * that cannot start makes the constructor throw.
 */
#pragma once
// An event listener on a thread of its own that takes every NOTIFY and keeps
// what each said about rendering, for tests against the simulated household.
#include "sonos/event_body.h"
#include "sonos/event_changes.h"
#include "sonos/event_listener.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace trellin::test {

class RenderingEventSink {
public:
    struct Heard {
        std::string sid;
        std::string sender;
        sonos::RenderingChange change;
    };

    // `group`: read GroupRenderingControl's properties instead.
    explicit RenderingEventSink(bool group = false) : work_(boost::asio::make_work_guard(io_)) {
        auto started = sonos::EventListener::start(
            io_.get_executor(),
            [this, group](sonos::EventNotification note) { return take(this, group, std::move(note)); }, {});
        // Comes before the thread starts, since destroying a joinable std::thread would terminate
        // the program.
        if (!started) throw std::runtime_error(started.error().message);
        listener_ = std::move(*started);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~RenderingEventSink() {
        listener_->stop();
        // The guard keeps run() from returning, so without this reset the join would never end.
        work_.reset();
        thread_.join();
    }

    unsigned short port() const { return listener_->port(); }
    std::vector<Heard> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    // The last event with `sid`.
    std::optional<sonos::RenderingChange> last(const std::string& sid) const {
        std::lock_guard lock(mutex_);
        // Walks from the newest back: after changes A and then B for one sid it returns B.
        for (auto it = heard_.rbegin(); it != heard_.rend(); ++it)
            if (it->sid == sid) return it->change;
        return std::nullopt;
    }

private:
    static boost::asio::awaitable<unsigned> take(RenderingEventSink* self, bool group, sonos::EventNotification note) {
        auto properties = sonos::parse_property_set(note.body);
        if (!properties) co_return 400u;
        auto change =
            group ? sonos::parse_group_rendering_change(*properties) : sonos::parse_rendering_change(*properties);
        if (!change) co_return 400u;
        // Taken only after parsing, and nothing is awaited while it is held.
        std::lock_guard lock(self->mutex_);
        self->heard_.push_back({note.sid, note.sender, *change});
        co_return 200u;
    }

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::shared_ptr<sonos::EventListener> listener_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
};

}  // namespace trellin::test
