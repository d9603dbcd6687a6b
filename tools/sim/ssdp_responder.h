#pragma once
// Answers SSDP searches for the household's players, as real players do: by
// unicast to the searcher, one answer per player, each from the player's own
// address.
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellin::sim {

struct SsdpSearch {
    std::string st;  // search target
    std::string man;
    int mx = 0;  // seconds the searcher waits; 0 when absent or unreadable
};

// Reads an M-SEARCH datagram (CR LF or bare LF lines); nothing for anything else.
std::optional<SsdpSearch> parse_msearch(std::string_view datagram);

class SsdpResponder {
public:
    // (player address, answer datagram) for every player that answers `st`.
    using Answers = std::function<std::vector<std::pair<std::string, std::string>>(std::string_view st)>;

    SsdpResponder(boost::asio::io_context& io, Answers answers);
    ~SsdpResponder();

    // Binds 0.0.0.0:1900 and joins 239.255.255.250 on 127.0.0.1; throws
    // std::runtime_error when that is not possible (outside a network namespace
    // with multicast on loopback). Must not be called on the io threads.
    void open();
    void close();

    // Also listens on the interfaces holding these addresses (players on
    // veth pairs in private namespaces). Not on the io threads.
    void join(const std::vector<std::string>& addresses);
    // While false, searches are counted but not answered (a responder that
    // starts late). Any thread.
    void set_answering(bool answering);
    // Each answer is sent after `at_least` (0 unless set) and a random delay
    // within the search's MX, as real players spread theirs, but at most
    // `spread` (1 s unless set; 0: no spread). Any thread.
    void set_answer_delay(std::chrono::milliseconds at_least, std::chrono::milliseconds spread);
    // Sends `datagram` (a NOTIFY) to 239.255.255.250:1900 from `ip`, through
    // that address's interface. Not on the io threads.
    void announce(const std::string& ip, const std::string& datagram);

    std::uint64_t searches() const { return searches_.load(); }
    // Answers scheduled (spread over the MX) that have not gone out yet.
    std::uint64_t answers_due() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::atomic<std::uint64_t> searches_{0};
};

}  // namespace trellin::sim
