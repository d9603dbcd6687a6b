#pragma once
// A home-theatre player's TV sound switches: RenderingControl GetEQ and SetEQ.
// Only players whose description lists HTControl have them; elsewhere the
// player answers UPnP fault 402 (faults.h, is_invalid_args). Log nothing.
#include "common/result.h"
#include "sonos/http_client.h"
#include "sonos/playback.h"

#include <optional>
#include <string>
#include <string_view>

namespace trellin::sonos {

// The EQType of each switch. Older soundbars turn speech enhancement on and
// off as DialogLevel 1/0; newer ones as SpeechEnhanceEnabled, and their
// DialogLevel is its intensity (1 to 4, never 0): where SpeechEnhanceEnabled
// is answered, it is the switch and DialogLevel says nothing of on or off.
enum class SoundSwitch { night_mode, dialog_level, speech_enhance_enabled };

// "NightMode", "DialogLevel", "SpeechEnhanceEnabled".
std::string_view eq_type(SoundSwitch which);
std::optional<SoundSwitch> parse_eq_type(std::string_view text);

// GetEQ (InstanceID 0, EQType) -> CurrentValue: any value but 0 is on. A
// reply without a decimal CurrentValue is a parse error.
Task<bool> get_eq(HttpClient& client, std::string ip, SoundSwitch which);
// SetEQ (InstanceID 0, EQType, DesiredValue 1 or 0); no Channel.
Task<> set_eq(HttpClient& client, std::string ip, SoundSwitch which, bool on);

}  // namespace trellin::sonos
