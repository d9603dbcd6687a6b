/*
 * Reads and sets a player's sound switches through the RenderingControl service. Both calls
 * translate the switch with eq_type, send it with soap_request and pass a failed request's error
 * on unchanged; get_eq also parses the returned number into a bool.
 */
#include "sonos/sound_settings.h"

#include "sonos/soap.h"

#include <array>
#include <utility>

namespace trellin::sonos {
namespace {

// One table serves both directions, so beyond its enumerator a new switch needs only a row here
// and a larger array size.
constexpr std::array<std::pair<SoundSwitch, std::string_view>, 3> kEqTypes{{
    {SoundSwitch::night_mode, "NightMode"},
    {SoundSwitch::dialog_level, "DialogLevel"},
    {SoundSwitch::speech_enhance_enabled, "SpeechEnhanceEnabled"},
}};

}  // namespace

std::string_view eq_type(SoundSwitch which) {
    for (const auto& [s, name] : kEqTypes)
        if (s == which) return name;
    // Reached only for a value without a row in the table; the views returned above point at
    // string literals and stay valid.
    return {};
}

std::optional<SoundSwitch> parse_eq_type(std::string_view text) {
    for (const auto& [s, name] : kEqTypes)
        if (name == text) return s;
    return std::nullopt;
}

Task<bool> get_eq(HttpClient& client, std::string ip, SoundSwitch which) {
    // Named arguments: GCC 12 mishandles brace-initialised temporaries in co_await.
    SoapArgs args{{"InstanceID", "0"}, {"EQType", std::string(eq_type(which))}};
    auto reply = co_await soap_request(client, std::move(ip), kRenderingControlPath, kRenderingControlType, "GetEQ",
                                       std::move(args));
    if (!reply) co_return std::unexpected(reply.error());
    const auto text = parse_soap_value(*reply, "CurrentValue");
    // A missing element and text that is not a 32-bit decimal both end as nullopt, hence one error
    // for the two.
    const auto value = text ? parse_i32(*text) : std::nullopt;
    if (!value) co_return fail(ErrorKind::parse, "GetEQ " + std::string(eq_type(which)) + ": no CurrentValue");
    co_return *value != 0;
}

Task<> set_eq(HttpClient& client, std::string ip, SoundSwitch which, bool on) {
    SoapArgs args{{"InstanceID", "0"}, {"EQType", std::string(eq_type(which))}, {"DesiredValue", on ? "1" : "0"}};
    auto reply = co_await soap_request(client, std::move(ip), kRenderingControlPath, kRenderingControlType, "SetEQ",
                                       std::move(args));
    if (!reply) co_return std::unexpected(reply.error());
    co_return Result<>{};
}

}  // namespace trellin::sonos
