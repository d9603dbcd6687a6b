/*
 * Asks the players at the addresses the user added, and merges device lists. ask_added_speakers
 * loads the list, hands the requests to ask_all on the run time's executor and resumes with the
 * players that answered. merge_devices is a separate step without I/O. A list that cannot be
 * loaded or an address that does not answer is no error for the caller: it leaves a log line and a
 * shorter result.
 */
#include "app/household/added_speakers_asked.h"

#include "common/run_all.h"
#include "config/added_speakers.h"
#include "log/log.h"
#include "sonos/direct_look.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace trellin::app {
namespace {

boost::asio::awaitable<std::vector<sonos::SonosDevice>> ask_all(std::vector<config::SpeakerAddress> addresses) {
    std::vector<boost::asio::awaitable<Result<sonos::SonosDevice>>> asks;
    asks.reserve(addresses.size());
    for (const auto& address : addresses) asks.push_back(sonos::ask_player_at(address.text));
    auto answers = co_await run_all(std::move(asks));
    std::vector<sonos::SonosDevice> devices;
    auto log = log::get(kLogTarget);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // The outer layer comes from run_all, the inner one is the Result of ask_player_at. An
        // answer missing in the outer layer is skipped without a log line. answers[i] has to
        // belong to addresses[i], or the message below names the wrong address.
        if (!answers[i]) continue;
        if (!*answers[i]) {
            log->info("No speaker answers at the added address {}: {}", addresses[i].text, answers[i]->error().message);
            continue;
        }
        devices.push_back(std::move(**answers[i]));
    }
    co_return devices;
}

}  // namespace

std::filesystem::path added_speakers_path(const App& app) {
    // Only the file name comes from the config's path. The directory is the App's own, so an App
    // with another settings directory reads its list there.
    return app.settings_dir() / config::added_speakers_file().filename();
}

boost::asio::awaitable<std::vector<sonos::SonosDevice>> ask_added_speakers(AppHandle app) {
    auto addresses = config::load_added_speakers(added_speakers_path(*app));
    if (!addresses) {
        log::get(kLogTarget)->error("Ignoring the added speakers: {}", addresses.error().message);
        co_return std::vector<sonos::SonosDevice>{};
    }
    if (addresses->empty()) co_return std::vector<sonos::SonosDevice>{};
    log::get(kLogTarget)->info("Asking {} added speakers directly", addresses->size());
    // The strand only hands the work over and takes the answers back.
    co_return co_await boost::asio::co_spawn(app->runtime().executor(), ask_all(std::move(*addresses)),
                                             boost::asio::use_awaitable);
}

std::vector<sonos::SonosDevice> merge_devices(std::vector<sonos::SonosDevice> found,
                                              const std::vector<sonos::SonosDevice>& more) {
    for (const auto& device : more) {
        // Tested against `found` as it grows, so a uuid that occurs twice in `more` is added once.
        // A player already found keeps its first entry.
        if (std::ranges::none_of(found, [&](const sonos::SonosDevice& d) { return d.uuid == device.uuid; })) {
            found.push_back(device);
        }
    }
    // Stable, so that players of the same name keep their order, those found first before those
    // added.
    std::stable_sort(found.begin(), found.end(),
                     [](const sonos::SonosDevice& a, const sonos::SonosDevice& b) { return a.name < b.name; });
    return found;
}

}  // namespace trellin::app
