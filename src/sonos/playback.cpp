/*
 * Turns playback, grouping, volume and timer requests into SOAP actions on a speaker, and the
 * replies into typed values. Transport and speaker-level rendering calls go through two helpers
 * that fix the service path and type, while the group volume query calls soap_request directly.
 * Commands drop the reply body and keep just success or the error; getters pass a request error
 * on, then parse the fields they need. The uniform setters start one request per speaker and
 * report failures in list order. The client is passed by reference throughout, so it must outlive
 * the tasks.
 */
#include "sonos/playback.h"

#include "common/run_all.h"
#include "sonos/soap.h"
#include "sonos/track_metadata.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>

namespace trellin::sonos {

namespace {

const SoapArgs kInstance{{"InstanceID", "0"}};

// Built afresh for each call, because set_uniform appends the action's own argument to the list it
// gets.
SoapArgs rendering_args() { return {{"InstanceID", "0"}, {"Channel", "Master"}}; }

// Argument values go on as given, so a caller with free text, such as a URI or metadata, must
// escape it first.
Task<std::string> av_transport(HttpClient& client, std::string ip, std::string action, SoapArgs args) {
    return soap_request(client, std::move(ip), kAvTransportPath, kAvTransportType, std::move(action), std::move(args));
}

Task<std::string> rendering(HttpClient& client, std::string ip, std::string action, SoapArgs args) {
    return soap_request(client, std::move(ip), kRenderingControlPath, kRenderingControlType, std::move(action),
                        std::move(args));
}

// Lets actions whose reply carries nothing of interest share the Task<> type that
// await_all_in_list_order takes; the request's error passes through unchanged.
Task<> discard_body(Task<std::string> request) {
    auto reply = co_await std::move(request);
    if (!reply) co_return std::unexpected(reply.error());
    co_return Result<>{};
}

// A CurrentVolume that is absent or not a 32-bit number counts as 0 instead of failing the call.
std::int32_t volume_from(const std::string& reply) {
    return parse_i32(parse_soap_value(reply, "CurrentVolume").value_or("0")).value_or(0);
}

// An exception_ptr can't be inspected directly, so it is rethrown to reach its text. The pointer
// must hold an exception.
std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Sends one action with the same value to each speaker. The parameters are taken by value because
// the coroutine may outlive the caller's arguments.
Task<> set_uniform(HttpClient& client, std::vector<std::string> ips, std::string action, std::string argument,
                   std::string value) {
    std::vector<Task<>> tasks;
    tasks.reserve(ips.size());
    for (auto& ip : ips) {
        SoapArgs args = rendering_args();
        args.emplace_back(argument, value);
        // The address is moved since each is used once, but the action is copied because the next
        // speaker needs it too.
        tasks.push_back(discard_body(rendering(client, std::move(ip), action, std::move(args))));
    }
    co_return co_await await_all_in_list_order(std::move(tasks));
}

}  // namespace

// Accepts an optional sign followed by digits and nothing else: "+5" gives 5, while "", "-",
// "+-5", " 5" and "5x" give nothing.
std::optional<std::int32_t> parse_i32(std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
    // Checked after one sign is stripped, so a second sign or a lone sign is refused here, before
    // from_chars sees the text.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes a "-" itself but not a "+".
    const std::string_view number = negative ? text : digits;
    std::int32_t value = 0;
    // Catches what the digit check can't: "2147483648" is all digits but overflows, so ec is set
    // and the result is empty.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<bool> parse_upnp_bool(std::string_view text) {
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    return std::nullopt;
}

// Starts the whole batch before waiting on the first task, so the requests overlap. The error
// returned is the earliest in the list, not the earliest in time: if the third fails at once and
// the first fails later, the first one's error is reported.
Task<> await_all_in_list_order(std::vector<Task<>> tasks) {
    auto started = co_await start_all(std::move(tasks));
    for (auto& pending : started) {
        auto finished = co_await pending.wait();
        // Two layers of failure: the outer one is an exception that escaped the task, turned into
        // an error with its text; the inner one is the task's own error, returned as it is.
        if (!finished) co_return fail(describe(finished.error()));
        if (!*finished) co_return std::move(*finished);
    }
    co_return Result<>{};
}

Task<std::int32_t> get_volume(HttpClient& client, std::string ip) {
    auto reply = co_await soap_request(client, std::move(ip), kGroupRenderingControlPath, kGroupRenderingControlType,
                                       "GetGroupVolume", kInstance);
    if (!reply) co_return std::unexpected(reply.error());
    co_return volume_from(*reply);
}

Task<std::int32_t> get_speaker_volume(HttpClient& client, std::string ip) {
    auto reply = co_await rendering(client, std::move(ip), "GetVolume", rendering_args());
    if (!reply) co_return std::unexpected(reply.error());
    co_return volume_from(*reply);
}

Task<> set_volume_uniform(HttpClient& client, std::vector<std::string> ips, std::int32_t volume) {
    // Out-of-range requests are pulled to the nearest end instead of refused, so 130 is sent as
    // "100" and -5 as "0".
    const std::int32_t clamped = std::clamp<std::int32_t>(volume, 0, 100);
    return set_uniform(client, std::move(ips), "SetVolume", "DesiredVolume", std::to_string(clamped));
}

Task<bool> get_mute(HttpClient& client, std::string ip) {
    auto reply = co_await rendering(client, std::move(ip), "GetMute", rendering_args());
    if (!reply) co_return std::unexpected(reply.error());
    co_return parse_soap_value(*reply, "CurrentMute").value_or("0") == "1";
}

Task<> set_mute_uniform(HttpClient& client, std::vector<std::string> ips, bool mute) {
    return set_uniform(client, std::move(ips), "SetMute", "DesiredMute", mute ? "1" : "0");
}

// Text outside the table becomes other, which stays distinct from unknown, the state for a literal
// "UNKNOWN".
TransportState parse_transport_state(std::string_view text) {
    using enum TransportState;
    static constexpr std::pair<std::string_view, TransportState> kNames[] = {
        {"PLAYING", playing}, {"PAUSED_PLAYBACK", paused_playback},
        {"STOPPED", stopped}, {"TRANSITIONING", transitioning},
        {"UNKNOWN", unknown},
    };
    for (const auto& [name, state] : kNames) {
        if (text == name) return state;
    }
    return other;
}

// A list of one, so a single speaker gets the same clamping and error handling as a group.
Task<> set_speaker_volume(HttpClient& client, std::string ip, std::int32_t volume) {
    return set_volume_uniform(client, {std::move(ip)}, volume);
}

Task<> set_speaker_mute(HttpClient& client, std::string ip, bool mute) {
    return set_mute_uniform(client, {std::move(ip)}, mute);
}

Task<TransportInfo> get_transport_info(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport(client, std::move(ip), "GetTransportInfo", kInstance);
    if (!reply) co_return std::unexpected(reply.error());
    std::string text = parse_soap_value(*reply, "CurrentTransportState").value_or("UNKNOWN");
    // Parsed before the text is moved into the result, which carries both: a state that maps to
    // other can still be read in its raw form.
    const TransportState state = parse_transport_state(text);
    co_return TransportInfo{state, std::move(text)};
}

Task<> play(HttpClient& client, std::string ip) {
    return discard_body(av_transport(client, std::move(ip), "Play", {{"InstanceID", "0"}, {"Speed", "1"}}));
}

Task<> pause(HttpClient& client, std::string ip) {
    return discard_body(av_transport(client, std::move(ip), "Pause", kInstance));
}

// Joining is done by pointing the speaker's transport at the coordinator through an x-rincon URI,
// with no metadata.
Task<> join_group(HttpClient& client, std::string ip, std::string coordinator_uuid) {
    return set_av_transport_uri(client, std::move(ip), "x-rincon:" + coordinator_uuid, "");
}

Task<> leave_group(HttpClient& client, std::string ip) {
    return discard_body(av_transport(client, std::move(ip), "BecomeCoordinatorOfStandaloneGroup", kInstance));
}

// The metadata is the speaker's own DIDL-Lite markup; escaped once here, it
// arrives as exactly that markup.
Task<> set_av_transport_uri(HttpClient& client, std::string ip, std::string uri, std::string metadata) {
    return discard_body(av_transport(
        client, std::move(ip), "SetAVTransportURI",
        {{"InstanceID", "0"}, {"CurrentURI", xml_escape(uri)}, {"CurrentURIMetaData", xml_escape(metadata)}}));
}

Task<> add_uri_to_queue(HttpClient& client, std::string ip, std::string uri, std::string metadata) {
    return discard_body(av_transport(client, std::move(ip), "AddURIToQueue",
                                     {{"InstanceID", "0"},
                                      {"EnqueuedURI", xml_escape(uri)},
                                      {"EnqueuedURIMetaData", xml_escape(metadata)},
                                      {"DesiredFirstTrackNumberEnqueued", "1"},
                                      {"EnqueueAsNext", "1"}}));
}

// Without a duration the text stays empty and is still sent as the new value. A duration outside 1
// to 86399 s fails before any request goes out.
Task<> configure_sleep_timer(HttpClient& client, std::string ip, std::optional<std::chrono::seconds> duration) {
    std::string text;
    if (duration) {
        auto written = sleep_timer_text(*duration);
        if (!written) co_return fail(fmt::format("sleep timer of {} s is out of range", duration->count()));
        text = std::move(*written);
    }
    SoapArgs args{{"InstanceID", "0"}, {"NewSleepTimerDuration", std::move(text)}};
    co_return co_await discard_body(av_transport(client, std::move(ip), "ConfigureSleepTimer", std::move(args)));
}

Task<SleepTimer> get_sleep_timer(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport(client, std::move(ip), "GetRemainingSleepTimerDuration", kInstance);
    if (!reply) co_return std::unexpected(reply.error());
    const auto remaining = parse_soap_value(*reply, "RemainingSleepTimerDuration");
    const auto generation = parse_i32(parse_soap_value(*reply, "CurrentSleepTimerGeneration").value_or(""));
    // A field that is absent is an error, unlike a remaining time that is present but empty. The
    // negative check also guards the cast below, where -1 would become 4294967295.
    if (!remaining || !generation || *generation < 0) {
        co_return fail(ErrorKind::parse, "GetRemainingSleepTimerDuration: reply without a timer and its generation");
    }
    SleepTimer timer{.generation = static_cast<std::uint32_t>(*generation)};
    // An empty remaining time is a valid reply: the timer is returned with its generation and
    // remaining left at its default.
    if (!remaining->empty()) {
        const auto left = parse_duration(*remaining);
        if (!left) {
            co_return fail(ErrorKind::parse,
                           fmt::format("GetRemainingSleepTimerDuration: \"{}\" is not a time", *remaining));
        }
        // Any fraction of a second is cut off, not rounded.
        timer.remaining = std::chrono::duration_cast<std::chrono::seconds>(*left);
    }
    co_return timer;
}

Task<> set_play_mode(HttpClient& client, std::string ip, PlayMode mode) {
    return discard_body(av_transport(client, std::move(ip), "SetPlayMode",
                                     {{"InstanceID", "0"}, {"NewPlayMode", std::string(play_mode_name(mode))}}));
}

Task<PlayMode> get_play_mode(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport(client, std::move(ip), "GetTransportSettings", kInstance);
    if (!reply) co_return std::unexpected(reply.error());
    const std::string text = parse_soap_value(*reply, "PlayMode").value_or("");
    const auto mode = parse_play_mode(text);
    // A missing PlayMode was read as "", which matches no table entry, so it ends here as well
    // instead of passing for NORMAL.
    if (!mode) co_return fail(ErrorKind::parse, fmt::format("GetTransportSettings: unknown play mode \"{}\"", text));
    co_return *mode;
}

Task<> set_crossfade(HttpClient& client, std::string ip, bool crossfade) {
    return discard_body(av_transport(client, std::move(ip), "SetCrossfadeMode",
                                     {{"InstanceID", "0"}, {"CrossfadeMode", std::string(crossfade ? "1" : "0")}}));
}

Task<bool> get_crossfade(HttpClient& client, std::string ip) {
    auto reply = co_await av_transport(client, std::move(ip), "GetCrossfadeMode", kInstance);
    if (!reply) co_return std::unexpected(reply.error());
    const std::string text = parse_soap_value(*reply, "CrossfadeMode").value_or("");
    const auto on = parse_upnp_bool(text);
    // Takes "1", "true", "0" and "false"; a missing value is an error, not off.
    if (!on) co_return fail(ErrorKind::parse, fmt::format("GetCrossfadeMode: \"{}\" is not a crossfade mode", text));
    co_return *on;
}

// For actions that need no argument beyond InstanceID; the action name is sent as the caller gives
// it.
Task<> av_transport_simple(HttpClient& client, std::string ip, std::string action) {
    return discard_body(av_transport(client, std::move(ip), std::move(action), kInstance));
}

}  // namespace trellin::sonos
