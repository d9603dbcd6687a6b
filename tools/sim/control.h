#pragma once
// trellin-sim's control interface: small JSON requests that map onto the
// Household API, so that a person or a script can regroup, pause "from
// another app", take players offline and read the request log at run time.
#include "sim/household.h"
#include "sim/http_server.h"

namespace trellin::sim {

HttpReply handle_control(Household& household, const HttpRequest& request);

}  // namespace trellin::sim
