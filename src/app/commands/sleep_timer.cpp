/*
 * Turns the menu's argument into a timer change on the active target's coordinator. The argument
 * is parsed before a target is looked up, so a bad one is an error even with no target active. The
 * stamp taken with the target goes along to the read-back.
 */
#include "app/commands/sleep_timer.h"

#include "app/core/live_state.h"
#include "app/household/transport_settings.h"
#include "app/model/transport_settings.h"
#include "log/log.h"
#include "sonos/playback.h"

#include <fmt/format.h>

namespace trellin::app {

boost::asio::awaitable<Result<>> handle_sleep_timer(AppHandle app, std::string argument) {
    const auto request = parse_sleep_timer_request(argument);
    if (!request) co_return fail(fmt::format("no sleep timer \"{}\"", argument));
    auto active = active_target_for_reads(*app);
    if (!active) co_return Result<>{};
    const Target& target = active->target;
    std::optional<std::chrono::seconds> duration;
    // The request counts minutes and the player is given seconds, so 30 becomes 1800; left empty,
    // it cancels the timer.
    if (request->duration) duration = *request->duration;
    auto set = co_await sonos::configure_sleep_timer(app->http(), target.coordinator_ip, duration);
    if (!set) {
        Error error = set.error();
        error.message =
            fmt::format("cannot {} the sleep timer of {}: {}", duration ? "set" : "cancel", target.name, error.message);
        co_return std::unexpected(std::move(error));
    }
    log::get(kLogTarget)
        ->info("[sleep-timer] {}: {}", target.name,
               duration ? fmt::format("{} min", request->duration->count()) : std::string("off"));
    // The command succeeds whatever this read brings.
    co_await read_sleep_timer(app, target, active->stamp, ReadFailures::warn);
    co_return Result<>{};
}

}  // namespace trellin::app
