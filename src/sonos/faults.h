#pragma once
// UPnP faults the program acts on, named once.
#include "common/result.h"

namespace trellin::sonos {

// AVTransport 701, "transition not available": Play with no media loaded, or
// a player not ready yet for what it was just given.
inline constexpr int kTransitionNotAvailable = 701;

// 402, "invalid args": among others, a GetEQ or SetEQ of a setting the
// player does not have (a speaker without HTControl, an EQType it does not know).
inline constexpr int kInvalidArgs = 402;

inline bool is_invalid_args(const Error& error) { return error.is_upnp_fault(kInvalidArgs); }

// AVTransport 712, "play mode not supported": SetPlayMode or
// SetCrossfadeMode while the group plays something other than its queue, or
// sent to a member instead of the coordinator.
inline constexpr int kPlayModeNotSupported = 712;

inline bool is_transition_not_available(const Error& error) { return error.is_upnp_fault(kTransitionNotAvailable); }

inline bool is_play_mode_not_supported(const Error& error) { return error.is_upnp_fault(kPlayModeNotSupported); }

}  // namespace trellin::sonos
