#pragma once
// The speakers the user named (trellin --add-speaker): asked directly at
// every search, so that players on another subnet, where the search's
// multicast never goes, are found too. The list is read afresh each time,
// so an address added while the program runs counts from the next search.
#include "app/core/app.h"
#include "sonos/discovery.h"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <vector>

namespace trellin::app {

// added_speakers.json beside the settings file.
std::filesystem::path added_speakers_path(const App& app);

// The players answering at the added addresses, each with its household,
// all asked at once on the run time's workers. A missing list is none; a
// broken one is logged and counts as none.
boost::asio::awaitable<std::vector<sonos::SonosDevice>> ask_added_speakers(AppHandle app);

// Pure. `found` with each of `more` whose uuid it does not hold yet, sorted
// by name as a search sorts them.
std::vector<sonos::SonosDevice> merge_devices(std::vector<sonos::SonosDevice> found,
                                              const std::vector<sonos::SonosDevice>& more);

}  // namespace trellin::app
