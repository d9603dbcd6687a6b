#pragma once
// The async run time: one io_context run by a small pool of worker threads.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>
#include <vector>

namespace trellin {

class Runtime {
public:
    explicit Runtime(unsigned threads = 2);
    ~Runtime();  // stop() and join
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::any_io_executor executor();
    // One strand of this run time, made with it and gone with it (a strand
    // must not outlive its io_context): code whose steps must never overlap
    // runs there.
    const boost::asio::any_io_executor& strand() const { return strand_; }
    // The calling thread runs a step of the strand.
    bool in_strand() const;
    boost::asio::io_context& context() { return io_; }

    // Starts a task; the caller does not wait for it. An exception escaping the
    // task is logged, never rethrown.
    void spawn(boost::asio::awaitable<void> task);
    // The same on `where` (a strand of this run time, for example).
    void spawn(const boost::asio::any_io_executor& where, boost::asio::awaitable<void> task);

    // Stops the io_context and joins the workers. Idempotent.
    void stop();
    // stop() has run: no step of the strand runs, nor will.
    bool stopped() const { return stopped_; }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::any_io_executor strand_;
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

}  // namespace trellin
