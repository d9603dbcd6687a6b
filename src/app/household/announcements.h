#pragma once
// Players announce themselves when they boot or change address (NOTIFY
// ssdp:alive). The program listens while it runs and follows a player of its
// household to its new address at once, after confirming that the player
// there is the one announced.
#include "app/core/app.h"
#include "sonos/ssdp_answer.h"

#include <boost/asio/awaitable.hpp>

namespace trellin::app {

// Opens the listener (a warning when port 1900 cannot be had: announcements
// are then missed and the other triggers still work).
void start_announcement_listener(AppHandle app);

// Joins the multicast group on interfaces that came up. Any thread.
void rejoin_announcements(App& app);

// One announcement. Another household's is ignored; with nothing found yet,
// any player's alive starts a search.
boost::asio::awaitable<void> handle_announcement(AppHandle app, sonos::SsdpAnswer announcement);

}  // namespace trellin::app
