#pragma once
// The speaker command vocabulary: AVTransport, RenderingControl and
// GroupRenderingControl actions. Log nothing.
#include "common/result.h"
#include "sonos/http_client.h"
#include "sonos/play_mode.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sonos {

inline constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
inline constexpr const char* kAvTransportPath = "/MediaRenderer/AVTransport/Control";
inline constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";
inline constexpr const char* kRenderingControlPath = "/MediaRenderer/RenderingControl/Control";
inline constexpr const char* kGroupRenderingControlType = "urn:schemas-upnp-org:service:GroupRenderingControl:1";
inline constexpr const char* kGroupRenderingControlPath = "/MediaRenderer/GroupRenderingControl/Control";

// AVTransport's TransportState. `unknown` when none could be read (the
// program's own "UNKNOWN"); `other` for any text a player sends that the
// program does not act on (NO_MEDIA_PRESENT, PAUSED_RECORDING, ...).
enum class TransportState { unknown, playing, paused_playback, stopped, transitioning, other };

// The speaker's text to the state; anything unrecognised is `other`.
TransportState parse_transport_state(std::string_view text);
// The protocol text: "PLAYING", "PAUSED_PLAYBACK", ..., "UNKNOWN"; "OTHER" for `other`.

struct TransportInfo {
    TransportState state = TransportState::unknown;
    std::string text;  // as sent, or "UNKNOWN" when the reply lacked it
};

template <class T = void>
using Task = boost::asio::awaitable<Result<T>>;

// Each action goes through `client` (soap.h's kSoapClientOptions).

Task<std::int32_t> get_volume(HttpClient& client, std::string ip);          // GetGroupVolume
Task<std::int32_t> get_speaker_volume(HttpClient& client, std::string ip);  // GetVolume
Task<> set_volume_uniform(HttpClient& client, std::vector<std::string> ips, std::int32_t volume);
Task<bool> get_mute(HttpClient& client, std::string ip);  // GetMute, Channel "Master"
Task<> set_mute_uniform(HttpClient& client, std::vector<std::string> ips, bool mute);
// One room's own volume and mute (SetVolume, SetMute on the player at `ip`,
// Channel "Master"), whatever group it is in; the volume is clamped to 0..100.
Task<> set_speaker_volume(HttpClient& client, std::string ip, std::int32_t volume);
Task<> set_speaker_mute(HttpClient& client, std::string ip, bool mute);
Task<TransportInfo> get_transport_info(HttpClient& client, std::string ip);
Task<> play(HttpClient& client, std::string ip);
Task<> pause(HttpClient& client, std::string ip);
Task<> set_av_transport_uri(HttpClient& client, std::string ip, std::string uri, std::string metadata);
// The player at `ip` joins the group led by `coordinator_uuid` (its
// SetAVTransportURI to "x-rincon:<uuid>"); a pair or a home-theatre set
// joins as one room through its coordinator's address.
Task<> join_group(HttpClient& client, std::string ip, std::string coordinator_uuid);
// The player at `ip` leaves its group and plays alone
// (BecomeCoordinatorOfStandaloneGroup); already alone, nothing changes.
Task<> leave_group(HttpClient& client, std::string ip);
Task<> add_uri_to_queue(HttpClient& client, std::string ip, std::string uri, std::string metadata);
// Actions with the single argument InstanceID "0" whose reply is discarded:
// RemoveAllTracksFromQueue, Next, Previous.
Task<> av_transport_simple(HttpClient& client, std::string ip, std::string action);

// The coordinator's sleep timer (GetRemainingSleepTimerDuration). The
// generation changes each time the timer is set, cancelled or runs out.
struct SleepTimer {
    std::optional<std::chrono::seconds> remaining;  // nothing while none runs
    std::uint32_t generation = 0;
    bool operator==(const SleepTimer&) const = default;
};

// Starts the coordinator's sleep timer for `duration` (1 s to
// kLongestSleepTimer, else an error and nothing sent); nothing cancels it.
Task<> configure_sleep_timer(HttpClient& client, std::string ip, std::optional<std::chrono::seconds> duration);
Task<SleepTimer> get_sleep_timer(HttpClient& client, std::string ip);
// Off the queue, or at a group member, the player answers fault 712
// (faults.h's is_play_mode_not_supported).
Task<> set_play_mode(HttpClient& client, std::string ip, PlayMode mode);
Task<PlayMode> get_play_mode(HttpClient& client, std::string ip);  // GetTransportSettings
Task<> set_crossfade(HttpClient& client, std::string ip, bool crossfade);
Task<bool> get_crossfade(HttpClient& client, std::string ip);

// Starts every task on the calling coroutine's executor, then awaits them in
// list order and returns the first failure in that order at once; the tasks
// not yet awaited run to completion and their outcomes are dropped. A task
// that throws fails with the exception's description.
Task<> await_all_in_list_order(std::vector<Task<>> tasks);

// UPnP booleans: "1" or "0" (some players say "true"/"false"); else nothing.
std::optional<bool> parse_upnp_bool(std::string_view text);

// Strict signed 32-bit decimal: optional single sign, digits, nothing else.
std::optional<std::int32_t> parse_i32(std::string_view text);

}  // namespace trellin::sonos
