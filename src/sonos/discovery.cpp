/*
 * Turns search answers into a list of players. discover_devices runs the SSDP search and hands its
 * answers to describe_answers, which fetches every location at once through
 * fetch_device_description. Each reply is parsed by DescriptionReader into a DeviceInfo and
 * reduced by make_device to a SonosDevice; describe_answers then drops repeated uuids and sorts by
 * name. A failed location costs only its own entry, while a failed search fails the whole call.
 * The text helpers for Location headers, service types and UDNs work on views into the caller's
 * buffer.
 */
#include "sonos/discovery.h"

#include "common/run_all.h"
#include "common/utf8.h"

#include "sonos/http_client.h"
#include "sonos/xml_reader.h"
#include "sonos/xml_text.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>
#include <utility>

namespace trellin::sonos {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Unicode White_Space at the start of `s`: its length in bytes, or 0.
std::size_t leading_space(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // Compared as raw bytes. Entries are two or three bytes long, and trailing_space tries just
    // those lengths; a longer entry would need a change there.
    static constexpr std::array<std::string_view, 19> kWide = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (auto w : kWide) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

std::size_t trailing_space(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (std::size_t n : {2u, 3u}) {
        // Comparing with n makes sure the whole tail is one space character. For the tail " ab",
        // leading_space gives 1, not 3, so nothing is cut.
        if (s.size() >= n && leading_space(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

// The result points into the same buffer as `s` and must not outlive it; text that is all space
// comes back empty.
std::string_view trim_unicode_space(std::string_view s) {
    while (std::size_t n = leading_space(s)) s.remove_prefix(n);
    while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
    return s;
}

// Ignores ASCII case without consulting the locale. The name must start the line with the colon
// right behind it: "LOCATION: x" matches, "Location : x" does not.
bool starts_with_location_header(std::string_view line) {
    constexpr std::string_view kName = "location:";
    if (line.size() < kName.size()) return false;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return false;
    }
    return true;
}

// Reads the five fields of the first `device` element directly under the root,
// and the service types of that device's own serviceList.
class DescriptionReader : public xml::Events {
public:
    // depth_ counts open elements: the root is 1, device 2, its fields and serviceList 3, service
    // 4, serviceType 5. Devices embedded in a deviceList sit deeper than 2, so their names and
    // services are not picked up.
    void start(std::string_view name, const xml::Attributes&) override {
        ++depth_;
        // seen_device_ stays set after the element ends, so a second device under the root is
        // skipped.
        if (depth_ == 2 && name == "device" && !seen_device_) {
            seen_device_ = in_device_ = true;
        } else if (depth_ == 3 && in_device_) {
            in_service_list_ = name == "serviceList";
            field_ = field_named(name);
            // Only the five known fields are checked for repeats. The first repeat is remembered
            // and reading goes on; result() reports it.
            if (field_ && !seen_fields_.insert(std::string(name)).second && error_.empty()) {
                error_ = "device element holds " + std::string(name) + " twice";
            }
        } else if (depth_ == 4 && in_service_list_) {
            in_service_ = name == "service";
        } else if (depth_ == 5 && in_service_ && name == "serviceType") {
            info_.serviceTypes.emplace_back();
            // Growing the vector can move its strings, so field_ is pointed at the new one
            // straight away.
            field_ = &info_.serviceTypes.back();
        }
    }
    // Undoes the state by depth, not by name. depth_ still counts the closing element here, so it
    // is lowered last.
    void end(std::string_view, bool) override {
        if (depth_ == 5) field_ = nullptr;
        if (depth_ == 4) in_service_ = false;
        if (depth_ == 3) {
            field_ = nullptr;
            in_service_list_ = false;
        }
        if (depth_ == 2) in_device_ = false;
        --depth_;
    }
    void text(std::string_view piece, bool) override {
        // Appends because the text of one element may come in pieces. The depth test leaves out
        // text of nested elements: <roomName>Kit<b>x</b>chen</roomName> reads as "Kitchen".
        if ((depth_ == 3 || depth_ == 5) && field_) field_->append(piece);
    }

    // Moves the fields out, so it is callable only on a reader that is given up. A missing field
    // is no error; it stays empty.
    Result<DeviceInfo> result() && {
        if (!error_.empty()) return fail(ErrorKind::parse, error_);
        if (!seen_device_) return fail(ErrorKind::parse, "description has no device element");
        return std::move(info_);
    }

private:
    std::string* field_named(std::string_view name) {
        if (name == "friendlyName") return &info_.friendlyName;
        if (name == "roomName") return &info_.roomName;
        if (name == "UDN") return &info_.UDN;
        if (name == "modelName") return &info_.modelName;
        if (name == "modelNumber") return &info_.modelNumber;
        return nullptr;
    }

    DeviceInfo info_;
    int depth_ = 0;
    bool seen_device_ = false;
    bool in_device_ = false;
    bool in_service_list_ = false;
    bool in_service_ = false;
    // Where text goes at the moment, pointing into info_; null drops the text.
    std::string* field_ = nullptr;
    std::set<std::string, std::less<>> seen_fields_;
    std::string error_;
};

}  // namespace

// The first Location header wins. One without a value gives an empty string, not nullopt.
std::optional<std::string> extract_location(std::string_view datagram) {
    while (!datagram.empty()) {
        std::size_t lf = datagram.find('\n');
        // Without a line feed, lf is npos and the rest of the datagram is the last line.
        std::string_view line = datagram.substr(0, lf);
        datagram = lf == std::string_view::npos ? std::string_view{} : datagram.substr(lf + 1);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // 9 is the length of "location:".
        if (starts_with_location_header(line)) return std::string(trim_unicode_space(line.substr(9)));
    }
    return std::nullopt;
}

Result<DeviceInfo> parse_device_description(std::string_view document) {
    DescriptionReader reader;
    if (auto parsed = xml::read(document, reader); !parsed) return std::unexpected(parsed.error());
    return std::move(reader).result();
}

// Accepts any domain and version. For "HTControl", "urn:x:service:HTControl:1" loses ":1", ends
// with the name, and what precedes it ends with ":service:". "urn:x:service:MyHTControl:1" fails
// the last test, because "My" stands in between.
bool lists_service(const std::vector<std::string>& service_types, std::string_view name) {
    // urn:{domain}:service:{name}:{version}
    return std::ranges::any_of(service_types, [&](std::string_view type) {
        type = trim_unicode_space(type);
        const auto version = type.rfind(':');
        if (version == std::string_view::npos) return false;
        type = type.substr(0, version);
        constexpr std::string_view kService = ":service:";
        return type.ends_with(name) && type.substr(0, type.size() - name.size()).ends_with(kService);
    });
}

SonosDevice make_device(const DeviceInfo& info, std::string_view location) {
    SonosDevice device;
    if (!info.roomName.empty()) {
        device.name = info.roomName;
    } else {
        // Without a room name, takes what follows the first " - " (3 characters): "A - B - C"
        // becomes "B - C". With no dash the whole friendly name is used.
        auto dash = info.friendlyName.find(" - ");
        device.name = dash == std::string::npos ? info.friendlyName : info.friendlyName.substr(dash + 3);
    }
    device.uuid = std::string(without_uuid_prefix(info.UDN));
    // The address comes from the URL that was asked, not from the description's content.
    device.ip = url_host(location);
    device.model = info.modelName.empty() ? info.modelNumber : info.modelName;
    device.has_ht_control = lists_service(info.serviceTypes, "HTControl");
    return device;
}

// Ignores the prefix's case, so "UUID:X" and "uuid:X" both give "X"; anything else is returned
// unchanged. Devices are told apart by the result, so both spellings must end up equal.
std::string_view without_uuid_prefix(std::string_view udn) {
    constexpr std::string_view prefix = "uuid:";
    if (udn.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), udn.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
        })) {
        udn.remove_prefix(prefix.size());
    }
    return udn;
}

// Returns "" for whatever cannot be parsed as an absolute URI with an authority; callers take that
// as "no host".
std::string url_host(std::string_view url) {
    if (!url_safe_to_parse(url)) return {};
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority()) return {};
    return parsed->host_address();
}

// Takes the location by value: the coroutine starts only when awaited, and a reference could be
// gone by then. An HTTP status is an outcome, not an error; errors are a missing host, a client
// that cannot be made, a failed request or an unreadable description.
asio::awaitable<Result<DescriptionOutcome>> fetch_device_description(std::string location) {
    // The record needs an address: a location without a host is not worth a request.
    if (url_host(location).empty()) co_return fail("location has no host: " + location);

    std::unique_ptr<HttpClient> client;
    std::string setup_error;
    try {
        // One client per request, hence no keep-alive. An exception from its constructor becomes
        // this location's error.
        client = std::make_unique<HttpClient>(
            HttpClient::Options{.total_timeout = 3000ms,
                                .keep_alive = false,
                                .max_body_bytes = 64 * 1024,  // real descriptions are about 10 KiB
                                .skip_body_on_error_status = true});
    } catch (const std::exception& e) {
        setup_error = e.what();
    }
    if (!client) co_return fail("cannot create HTTP client: " + setup_error);

    // A named request: GCC 12 mishandles brace-initialised temporaries in co_await.
    HttpRequest request;
    request.method = "GET";
    request.url = location;
    auto response = co_await client->send(std::move(request));
    if (!response) co_return std::unexpected(response.error());
    DescriptionOutcome outcome;
    outcome.status = response->status;
    // Kept apart from other statuses because callers count it as a player that refuses control.
    if (response->status == 403) {
        outcome.kind = DescriptionOutcome::Kind::refused;
        co_return outcome;
    }
    if (response->status < 200 || response->status > 299) {
        outcome.kind = DescriptionOutcome::Kind::other_status;
        co_return outcome;
    }
    // From here `kind` keeps its initial value; callers use `device` only when it is Kind::device.
    auto info = parse_device_description(response->body);
    if (!info) co_return std::unexpected(info.error());
    outcome.device = make_device(*info, location);
    co_return outcome;
}

asio::awaitable<Result<Discovery>> discover_devices(std::chrono::milliseconds window) {
    co_return co_await discover_devices(SsdpSearchOptions{.window = window});
}

asio::awaitable<Result<Discovery>> discover_devices(SsdpSearchOptions options) {
    auto searched = co_await ssdp_search_answers(std::move(options));
    if (!searched) co_return std::unexpected(searched.error());
    co_return co_await describe_answers(std::move(searched->answers));
}

asio::awaitable<Discovery> describe_answers(std::vector<SsdpAnswer> answers) {
    Discovery found;
    if (answers.empty()) co_return found;

    std::vector<asio::awaitable<Result<DescriptionOutcome>>> fetches;
    fetches.reserve(answers.size());
    // Nothing is sent yet; run_all starts the fetches. There is no cap on how many run at once,
    // unlike in look_directly.
    for (const auto& answer : answers) fetches.push_back(fetch_device_description(answer.location));
    auto outcomes = co_await run_all(std::move(fetches));

    std::unordered_set<std::string> seen;
    // outcomes[i] belongs to answers[i]; the household below is taken by that index.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i] || !*outcomes[i]) continue;  // ended abnormally, or failed
        auto& outcome = **outcomes[i];
        // Counted per answer: a refusal carries no uuid by which repeats could be told.
        if (outcome.kind == DescriptionOutcome::Kind::refused) ++found.refusing_players;
        if (outcome.kind != DescriptionOutcome::Kind::device) continue;
        // When a player answered more than once, the first usable answer decides its address and
        // household.
        if (!seen.insert(outcome.device.uuid).second) continue;
        outcome.device.household = answers[i].household;
        found.devices.push_back(std::move(outcome.device));
    }
    // Stable, so players of the same name keep the order of their answers.
    std::stable_sort(found.devices.begin(), found.devices.end(),
                     [](const SonosDevice& a, const SonosDevice& b) { return a.name < b.name; });
    co_return found;
}

}  // namespace trellin::sonos
