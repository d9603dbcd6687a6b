/*
 * Starts a favorite on the active target in a fixed sequence: look it up, set the coordinator's
 * source, let that settle, play, then update the live state. Only a failure to set the source
 * fails the command; the play step logs its trouble and lets the sequence go on.
 */
#include "app/commands/play_favorite.h"

#include "app/core/live_state.h"
#include "app/core/live_updates.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/faults.h"
#include "sonos/favorites.h"
#include "sonos/playback.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace trellin::app {
namespace {

constexpr std::string_view kFavoritesLogTarget = "trellin.sonos.favorites";

// Holds copies, not pointers into AppState, because the lists there may change while a request is
// awaited.
struct Choice {
    Target target;
    sonos::Favorite favorite;
};

std::optional<Choice> look_up(const AppState& state, const std::string& favorite_id) {
    if (!state.active_target_id) return std::nullopt;
    const Target* target = find_target(state.targets, *state.active_target_id);
    auto favorite = std::find_if(state.favorites.begin(), state.favorites.end(),
                                 [&](const sonos::Favorite& f) { return f.id == favorite_id; });
    if (!target || favorite == state.favorites.end()) return std::nullopt;
    return Choice{*target, *favorite};
}

// The references must stay valid until the coroutine ends; handle_play_favorite ensures this by
// awaiting it while its own choice is alive.
boost::asio::awaitable<Result<>> set_source(sonos::HttpClient& http, const Target& target,
                                            const sonos::Favorite& favorite) {
    const std::string& ip = target.coordinator_ip;
    if (!favorite.uri.starts_with(kContainerPrefix)) {
        co_return co_await sonos::set_av_transport_uri(http, ip, favorite.uri, favorite.metadata);
    }
    // The queue is emptied before the container is added, so that it holds nothing else when the
    // transport is pointed at it below. A step that fails ends the sequence with its error.
    if (auto cleared = co_await sonos::av_transport_simple(http, ip, "RemoveAllTracksFromQueue"); !cleared) {
        co_return cleared;
    }
    if (auto queued = co_await sonos::add_uri_to_queue(http, ip, favorite.uri, favorite.metadata); !queued) {
        co_return queued;
    }
    co_return co_await sonos::set_av_transport_uri(http, ip,
                                                   fmt::format("x-rincon-queue:{}#0", target.coordinator_uuid), "");
}

// Play, retried while the speaker is not ready (701). Never an error: the
// poll loop corrects the state if playback did not start.
boost::asio::awaitable<void> play_with_retries(AppHandle app, const std::string& ip) {
    auto log = log::get(kFavoritesLogTarget);
    // With 4 attempts and a 500 ms pause after each 701, this gives up after about two seconds of
    // waiting. Any other fault ends it at once, since only a 701 is expected to pass.
    for (int attempt = 1; attempt <= kFavoritePlayAttempts; ++attempt) {
        auto played = co_await sonos::play(app->http(), ip);
        if (played) co_return;
        if (!sonos::is_transition_not_available(played.error())) {
            log->debug("[play-favorite] play failed (non-fatal): {}", played.error().message);
            co_return;
        }
        log->debug("[play-favorite] retry {} after 701", attempt);
        co_await app->sleep(kFavoriteRetryDelay);
    }
    log->info("[play-favorite] play retries exhausted, relying on poll");
}

}  // namespace

std::string quoted_for_log(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

boost::asio::awaitable<Result<>> handle_play_favorite(AppHandle app, std::string favorite_id) {
    // Taken before the first await, so that the state stored at the end carries the stamp from
    // when the request began, even if another target has become active by then.
    const TargetStamp stamp = current_stamp(*app);
    auto choice = look_up(app->state(), favorite_id);
    if (!choice) co_return Result<>{};
    log::get(kFavoritesLogTarget)->info("[play-favorite] title={}", quoted_for_log(choice->favorite.title));

    if (auto source = co_await set_source(app->http(), choice->target, choice->favorite); !source) co_return source;
    co_await app->sleep(kFavoriteSettleDelay);
    co_await play_with_retries(app, choice->target.coordinator_ip);

    trigger_burst(*app);
    store_transport_state(app, stamp, sonos::TransportState::playing);
    co_return Result<>{};
}

}  // namespace trellin::app
