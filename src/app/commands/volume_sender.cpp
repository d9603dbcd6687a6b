#include "app/commands/volume_sender.h"

#include "sonos/playback.h"

#include <utility>

namespace trellin::app {
namespace {

// Takes the next waiting value, or ends the sending turn when none waits.
std::optional<PendingVolume> next_to_send(AppState& state) {
    VolumeSends& sends = state.volume_sends;
    if (!sends.waiting) {
        sends.sending = false;
        return std::nullopt;
    }
    return std::exchange(sends.waiting, std::nullopt);
}

// Ends the sending turn if the sender's frame goes away mid-send (the run
// time stopping), so that a later change is never left waiting for it.
struct SendingTurn {
    AppState& state;
    bool done = false;
    ~SendingTurn() {
        if (!done) state.volume_sends.sending = false;
    }
};

}  // namespace

boost::asio::awaitable<Result<>> send_volume(AppHandle app, std::vector<std::string> member_ips, std::int32_t volume) {
    AppState& state = app->state();
    VolumeSends& sends = state.volume_sends;
    sends.waiting = PendingVolume{std::move(member_ips), volume};
    if (sends.sending) co_return Result<>{};  // the sender in turn takes it
    sends.sending = true;

    SendingTurn turn{state};
    Result<> outcome;
    while (auto next = next_to_send(state)) {
        auto sent = co_await sonos::set_volume_uniform(app->http(), next->member_ips, next->volume);
        if (!sent) outcome = std::move(sent);
    }
    turn.done = true;
    co_return outcome;
}

}  // namespace trellin::app
