#pragma once
// Runs a function on the core's strand and waits for its result: how a test
// reads or seeds the core's state, which lives on that strand only.
#include "app/core/app.h"

#include <boost/asio/post.hpp>

#include <future>
#include <type_traits>
#include <utility>

namespace trellin::test {

template <class F>
auto on_core(app::App& app, F&& f) -> std::invoke_result_t<F&, app::App&> {
    using Result = std::invoke_result_t<F&, app::App&>;
    std::packaged_task<Result()> task([&app, &f]() -> Result { return f(app); });
    auto result = task.get_future();
    boost::asio::post(app.core(), [&task] { task(); });
    return result.get();
}

}  // namespace trellin::test
