#pragma once
// Volume changes reach the speakers in the order they were made. Each set is
// its own connection, so two sends in flight at once may arrive the other way
// round (a slider dragged over MPRIS, a menu preset right after "Volume up")
// and leave the speaker at the older value. One send runs at a time; a change
// made meanwhile waits, and only the newest waiting one is sent.
#include "app/core/app.h"
#include "app/model/volume.h"
#include "common/result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace trellin::app {

// Sets `volume` on every player in `member_ips`. When another send is under
// way, returns at once and that sender sends the newest waiting value after
// its own; errors of the sends made here are returned (and so logged) here.
boost::asio::awaitable<Result<>> send_volume(AppHandle app, std::vector<std::string> member_ips, std::int32_t volume);

}  // namespace trellin::app
