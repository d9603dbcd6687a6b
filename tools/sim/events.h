#pragma once
// GENA as the players speak it: SUBSCRIBE (new and renewal), UNSUBSCRIBE, and
// a NOTIFY to every subscriber whenever the body of its service's event
// changes, sent from the player's own address, one at a time per
// subscription, in order. Subscribers' answers are logged.
#include "sim/household.h"
#include "sim/http_server.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::sim {

// The event paths of a player's services, and their short names.
struct EventService {
    std::string_view path;  // "/MediaRenderer/AVTransport/Event"
    std::string_view name;  // "AVTransport"
};
const EventService* find_event_service(std::string_view path);

class EventHub {
public:
    explicit EventHub(boost::asio::io_context& io);
    ~EventHub();

    // SUBSCRIBE or UNSUBSCRIBE at one of the player's event paths.
    HttpReply handle(const std::string& player_ip, const std::string& player_uuid, const EventService& service,
                     const HttpRequest& request);

    // Sends what changed: `body_for(player_ip, service name)` gives the
    // current event body; a subscription whose last body differs gets it.
    void publish(const std::function<std::string(const std::string&, std::string_view)>& body_for);

    void set_enabled(bool enabled);
    // An offline player sends nothing; its subscriptions stay, and what
    // changed meanwhile goes out at the next publish once it is back.
    void set_offline(const std::string& player_ip, bool offline);
    void drop(const std::string& player_ip);
    std::size_t count(const std::string& player_ip) const;
    std::vector<NotifyRecord> log() const;
    // Stops sending (before the io_context stops).
    void shut_down();

    struct Subscription;

private:
    void send_next(std::shared_ptr<Subscription> sub);
    static boost::asio::awaitable<void> deliver(EventHub* hub, std::shared_ptr<Subscription> sub);

    boost::asio::io_context& io_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Subscription>> subs_;  // by SID
    std::vector<NotifyRecord> log_;
    std::uint64_t next_id_ = 1;
    bool enabled_ = true;
    std::set<std::string, std::less<>> offline_;  // player addresses
    bool shut_down_ = false;
};

}  // namespace trellin::sim
