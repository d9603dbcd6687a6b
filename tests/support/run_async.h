#pragma once
// Runs one coroutine to completion on a private io_context with a couple of
// worker threads, and returns its result. For tests of asynchronous operations.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <thread>
#include <vector>

namespace trellin::test {

template <class T>
T run_async(boost::asio::awaitable<T> task, unsigned threads = 2) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&] { io.run(); });
    io.run();
    for (auto& w : workers) w.join();
    return future.get();
}

}  // namespace trellin::test
