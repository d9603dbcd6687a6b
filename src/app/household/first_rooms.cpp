/*
 * Turns search answers into one early target list. Each answer spawns a task that fetches the
 * player's description, then its topology, and stores targets built from that single device.
 * Several such tasks can be suspended at once, so the shared flags are tested again after each
 * fetch, and the first task to reach the end wins.
 */
#include "app/household/first_rooms.h"

#include "app/core/target_list.h"
#include "app/core/view.h"
#include "app/model/target_id.h"
#include "app/model/targets.h"
#include "log/log.h"
#include "sonos/discovery.h"
#include "sonos/topology.h"

#include <algorithm>

namespace trellin::app {
namespace {

bool holds_room(const sonos::Topology& topology, const std::string& target_id) {
    return std::ranges::any_of(topology, [&](const sonos::ZoneGroup& group) {
        return std::ranges::any_of(group.members,
                                   [&](const sonos::ZoneGroupMember& m) { return names_room(target_id, m.uuid); });
    });
}

}  // namespace

FirstRooms::FirstRooms(AppHandle app, std::optional<std::string> chosen, std::optional<std::string> saved_target)
    : app_(std::move(app)), chosen_(std::move(chosen)), saved_target_(std::move(saved_target)) {
    // An empty saved id counts as none, so describe() skips its room check rather than testing
    // every topology against it.
    if (saved_target_ && saved_target_->empty()) saved_target_.reset();
}

std::function<void(const sonos::SsdpAnswer&)> FirstRooms::on_answer() {
    // The callback holds only a weak pointer, so it doesn't keep this object alive; an answer
    // arriving after its end is dropped. The object must be owned by a shared_ptr.
    return [weak = weak_from_this()](const sonos::SsdpAnswer& answer) {
        auto self = weak.lock();
        if (!self) return;
        // Passed as parameters, not captures: the coroutine frame keeps its own copies after this
        // temporary lambda and `answer` are gone.
        self->app_->spawn([](std::shared_ptr<FirstRooms> self, std::string location,
                             std::string household) -> boost::asio::awaitable<void> {
            co_await self->describe(std::move(location), std::move(household));
        }(self, answer.location, answer.household));
    };
}

bool FirstRooms::takes_household(const std::string& household) const { return !chosen_ || household == *chosen_; }

boost::asio::awaitable<void> FirstRooms::describe(std::string location, std::string household) {
    // The count is tested last, so answers turned away earlier use up no try: with a limit of 8,
    // the eighth fetches and the ninth returns.
    if (finished_ || shown_ || !takes_household(household) || tries_++ >= kFirstRoomsTries) co_return;
    auto described = co_await sonos::fetch_device_description(std::move(location));
    if (!described || described->kind != sonos::DescriptionOutcome::Kind::device) co_return;
    sonos::SonosDevice device = described->device;
    device.household = std::move(household);  // the search answer names it, not the description
    if (finished_ || shown_) co_return;

    auto topology = co_await sonos::fetch_topology_from_ip(app_->http(), device.ip);
    if (!topology || !*topology || (*topology)->empty()) co_return;
    // A saved target names its household, unless Settings chose one.
    if (!chosen_ && saved_target_ && !holds_room(**topology, *saved_target_)) co_return;

    auto targets = build_targets({device}, **topology);
    AppState& state = app_->state();
    // The search's own list, stored after finish(), is never overwritten,
    // and only one early list is stored.
    if (finished_ || shown_ || !state.targets.empty()) co_return;
    // No co_await lies between the last check and this flag, so a second task can't store a list
    // too.
    shown_ = true;
    store_targets(*app_, targets);
    state.households.current = device.household;
    log::get(kLogTarget)
        ->info("Showing {} targets of household {} while the search goes on", targets.size(), device.household);
    refresh_view(*app_);
}

}  // namespace trellin::app
