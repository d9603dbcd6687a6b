/*
 * Runs coroutines on worker threads that share one io_context. A work guard keeps those threads
 * inside run() while nothing is queued, until stop() ends the loop and joins them. Tasks go to the
 * plain executor or to one the caller picks, such as the strand.
 */
#include "common/runtime.h"

#include "log/log.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <exception>

namespace trellin {

Runtime::Runtime(unsigned threads) : work_(boost::asio::make_work_guard(io_)), strand_(boost::asio::make_strand(io_)) {
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { io_.run(); });
    }
}

Runtime::~Runtime() { stop(); }

boost::asio::any_io_executor Runtime::executor() { return io_.get_executor(); }

void Runtime::spawn(boost::asio::awaitable<void> task) { spawn(executor(), std::move(task)); }

void Runtime::spawn(const boost::asio::any_io_executor& where, boost::asio::awaitable<void> task) {
    boost::asio::co_spawn(where, std::move(task), [](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            log::get("trellin")->error("task ended abnormally: {}", e.what());
        } catch (...) {
            log::get("trellin")->error("task ended abnormally");
        }
    });
}

// target() yields null unless the type named here is exactly the one make_strand(io_) stored, so
// the two must change together.
bool Runtime::in_strand() const {
    const auto* strand = strand_.target<boost::asio::strand<boost::asio::io_context::executor_type>>();
    return strand && strand->running_in_this_thread();
}

// Must be called from outside the workers, as a thread cannot join itself.
void Runtime::stop() {
    if (stopped_) return;
    stopped_ = true;
    work_.reset();
    io_.stop();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

}  // namespace trellin
