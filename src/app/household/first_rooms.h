#pragma once
// The very first start, with no speaker remembered: the rooms show as soon as
// the first player of the household the search will choose has told its
// grouping, instead of when the search window ends. What the search finds
// in the end replaces them; the active target is resolved only then.
#include "app/core/app.h"
#include "sonos/ssdp_answer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trellin::app {

// How many answers are described early at most: enough for a second
// household's players answering first, without a flood of fetches.
inline constexpr int kFirstRoomsTries = 8;

class FirstRooms : public std::enable_shared_from_this<FirstRooms> {
public:
    // `chosen`: the household chosen in Settings; `saved_target`: the stored
    // default target. Without either, the first household that answers is
    // taken (homes with two households on one network are rare; the search's
    // own choice replaces a wrong guess when the window ends).
    FirstRooms(AppHandle app, std::optional<std::string> chosen, std::optional<std::string> saved_target);

    // The search's on_answer (called on a worker): describes the answer in a
    // task of its own on the core's strand, which owns everything below.
    std::function<void(const sonos::SsdpAnswer&)> on_answer();
    // The search stores its own list next: nothing early is stored after.
    void finish() { finished_ = true; }

private:
    boost::asio::awaitable<void> describe(std::string location, std::string household);
    bool takes_household(const std::string& household) const;

    AppHandle app_;
    std::optional<std::string> chosen_;
    std::optional<std::string> saved_target_;
    bool finished_ = false;
    bool shown_ = false;
    int tries_ = 0;
};

}  // namespace trellin::app
