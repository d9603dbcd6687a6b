/*
 * Turns HTTP requests into calls on a Household and answers in JSON. Reads are matched by method
 * and path first; other paths are looked up in a table of commands, whose handlers take the parsed
 * body and pick out their fields with small helpers. Those helpers report bad input by throwing,
 * and handle_control alone turns exceptions into 400 replies. The household holds all the state:
 * nothing is kept here between requests but the constant table.
 */
#include "sim/control.h"

#include "sim/household_json.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <stdexcept>

namespace trellin::sim {
namespace {

using nlohmann::json;

HttpReply json_reply(unsigned status, const json& body) {
    HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body.dump(2) + "\n";
    return r;
}

HttpReply ok() { return json_reply(200, json{{"ok", true}}); }

// The contains test must come first, because operator[] on a const json has undefined behaviour
// when the key is missing. The text is returned as given; matching it to a player is left to the
// Household.
std::string player_of(const json& j) {
    if (!j.contains("player") || !j["player"].is_string())
        throw std::invalid_argument("needs \"player\" (uuid, address or room name)");
    return j["player"].get<std::string>();
}

// Rethrows conversion errors as invalid_argument so that the 400 reply names the field: a volume
// of "ten" gives "volume" has the wrong type. Number kinds do convert, so 25.9 read as int gives
// 25 without an error.
template <class T>
T field(const json& j, const char* name) {
    if (!j.contains(name)) throw std::invalid_argument(std::string("needs \"") + name + "\"");
    try {
        return j[name].get<T>();
    } catch (const json::exception&) {
        throw std::invalid_argument(std::string("\"") + name + "\" has the wrong type");
    }
}

// The fallback covers a missing key only; a key that is present with the wrong type, null
// included, still throws.
template <class T>
T field_or(const json& j, const char* name, T fallback) {
    return j.contains(name) ? field<T>(j, name) : fallback;
}

json request_json(const RecordedRequest& r) {
    return json{{"player_ip", r.player_ip},   {"method", r.method},      {"target", r.target},
                {"headers", r.headers},       {"body", r.body},          {"action", r.action},
                {"connection", r.connection}, {"arguments", r.arguments}};
}

// The values come from separate Household calls, so the reply is one consistent snapshot only
// while nothing else changes the household in between.
json state_json(const Household& h) {
    json players = json::array();
    for (const auto& p : h.setup().players) {
        // Starts as an array because a default json is null: an empty queue must show as [] and
        // not as null.
        json queue = json::array();
        for (const auto& item : h.queue_items(p.uuid))
            queue.push_back({{"uri", item.uri}, {"metadata", item.metadata}});
        players.push_back({{"uuid", p.uuid},
                           {"room", p.room},
                           {"ip", p.ip},
                           {"model", p.model},
                           {"coordinator", h.coordinator_of(p.uuid)},
                           {"transport_state", h.transport_state(p.uuid)},
                           {"transport_uri", h.transport_uri(p.uuid)},
                           {"volume", h.volume(p.uuid)},
                           {"muted", h.muted(p.uuid)},
                           {"play_mode", h.play_mode(p.uuid)},
                           {"crossfade", h.crossfade(p.uuid)},
                           {"sleep_timer", h.sleep_timer_remaining(p.uuid)},
                           {"sleep_timer_generation", h.sleep_timer_generation(p.uuid)},
                           {"queue", std::move(queue)}});
    }
    json favorites = json::array();
    for (const auto& f : h.favorites())
        favorites.push_back({{"id", f.id}, {"title", f.title}, {"uri", f.uri}, {"type", f.type}});
    return json{{"players", std::move(players)},
                {"groups", h.groups()},
                {"favorites", std::move(favorites)},
                {"ssdp_searches", h.ssdp_searches()}};
}

using Command = std::function<void(Household&, const json&)>;

// Built once, on the first call. The transparent std::less<> lets a string_view path be looked up
// without making a string. Keys carry the leading slash and no query. Arguments are all read
// before the household is called, so a bad field leaves it unchanged; their evaluation order is
// unspecified, so with two bad fields either may be the one reported.
const std::map<std::string, Command, std::less<>>& commands() {
    static const std::map<std::string, Command, std::less<>> table = {
        {"/regroup",
         [](Household& h, const json& j) { h.regroup(field<std::vector<std::vector<std::string>>>(j, "groups")); }},
        {"/transport",
         [](Household& h, const json& j) { h.set_transport_state(player_of(j), field<std::string>(j, "state")); }},
        {"/volume", [](Household& h, const json& j) { h.set_volume(player_of(j), field<int>(j, "volume")); }},
        {"/mute", [](Household& h, const json& j) { h.set_muted(player_of(j), field<bool>(j, "muted")); }},
        {"/eq", [](Household& h,
                   const json& j) { h.set_eq(player_of(j), field<std::string>(j, "type"), field<int>(j, "value")); }},
        {"/next-track", [](Household& h, const json& j) { h.next_track(player_of(j)); }},
        {"/play-mode",
         [](Household& h, const json& j) { h.set_play_mode(player_of(j), field<std::string>(j, "mode")); }},
        {"/crossfade", [](Household& h, const json& j) { h.set_crossfade(player_of(j), field<bool>(j, "crossfade")); }},
        {"/sleep-timer",
         [](Household& h, const json& j) { h.set_sleep_timer(player_of(j), field<std::string>(j, "duration")); }},
        {"/stream-content",
         [](Household& h, const json& j) { h.set_stream_content(player_of(j), field<std::string>(j, "text")); }},
        {"/source",
         [](Household& h, const json& j) {
             h.set_transport_uri(player_of(j), field<std::string>(j, "uri"), field_or<std::string>(j, "metadata", ""));
         }},
        {"/events", [](Household& h, const json& j) { h.set_events_enabled(field<bool>(j, "enabled")); }},
        {"/offline",
         [](Household& h, const json& j) { h.set_offline(player_of(j), field_or<bool>(j, "offline", true)); }},
        {"/slow",
         [](Household& h, const json& j) {
             h.set_delay(player_of(j), std::chrono::milliseconds(field<int>(j, "delay_ms")));
         }},
        {"/silent", [](Household& h, const json& j) { h.set_silent(player_of(j), field_or<bool>(j, "silent", true)); }},
        {"/upnp", [](Household& h, const json& j) { h.set_upnp_enabled(player_of(j), field<bool>(j, "enabled")); }},
        {"/keep-alive",
         [](Household& h, const json& j) { h.set_keep_alive(player_of(j), field<bool>(j, "keep_alive")); }},
        {"/fail-next",
         [](Household& h, const json& j) {
             // With only a player and an action given, this asks for count 1 and code 701.
             h.fail_next(player_of(j), field<std::string>(j, "action"), field_or<int>(j, "count", 1),
                         field_or<int>(j, "code", 701));
         }},
        {"/malform",
         [](Household& h, const json& j) { h.malform_next(player_of(j), field<std::string>(j, "action")); }},
        {"/oversize",
         [](Household& h, const json& j) {
             // Without "bytes" the size is 16 * 1024 * 1024 = 16777216.
             h.oversize_next(player_of(j), field<std::string>(j, "action"),
                             field_or<std::size_t>(j, "bytes", 16 * 1024 * 1024));
         }},
        {"/description",
         [](Household& h, const json& j) {
             // Both settings are optional and applied in turn. The status is set before delay_ms
             // is read, so a 400 about delay_ms can follow a status that has already changed.
             const std::string player = player_of(j);
             if (j.contains("status")) h.set_description_status(player, field<unsigned>(j, "status"));
             if (j.contains("delay_ms"))
                 h.set_description_delay(player, std::chrono::milliseconds(field<int>(j, "delay_ms")));
         }},
        {"/http-fault",
         [](Household& h, const json& j) {
             // A missing fault is looked up as "none". The name is checked before the household is
             // touched, so an unknown one changes nothing.
             const auto name = field_or<std::string>(j, "fault", "none");
             const auto fault = http_fault_from_name(name);
             if (!fault) throw std::invalid_argument("unknown fault \"" + name + "\"");
             h.set_http_fault(player_of(j), *fault);
         }},
        {"/favorites", [](Household& h, const json& j) { h.set_favorites(favorites_from_json(j.at("favorites"))); }},
        {"/requests/clear", [](Household& h, const json&) { h.clear_requests(); }},
        {"/move",
         [](Household& h, const json& j) {
             h.move_player(player_of(j), field<std::string>(j, "ip"), field_or<bool>(j, "announce", true));
         }},
        {"/announce", [](Household& h, const json& j) { h.announce(player_of(j)); }},
        {"/ssdp", [](Household& h, const json& j) { h.set_ssdp_answering(field<bool>(j, "answering")); }},
    };
    return table;
}

// Returns the decoded value of the first pair whose key matches, so
// "/requests?player=Living%20Room" gives "Living Room". A missing key and an empty value both give
// an empty string. Keys are compared as written, without decoding.
std::string query_value(std::string_view target, std::string_view key) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        // Requiring '=' right after the key keeps "players=x" from matching "player"; the size
        // test keeps that index in range.
        if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
            std::string value;
            std::string_view raw = pair.substr(key.size() + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+')
                    value += ' ';
                else if (raw[i] == '%' && i + 2 < raw.size()) {
                    // Each escape yields one byte, so %C3%BC becomes the two UTF-8 bytes of "ü". A
                    // '%' with fewer than two characters after it is kept as it stands. For "%zz"
                    // std::stoi throws, which ends as a 400.
                    value += char(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                } else
                    value += raw[i];
            }
            return value;
        }
        // Without this break npos + 1 would wrap to 0, leaving rest unchanged and the loop
        // endless.
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return {};
}

}  // namespace

HttpReply handle_control(Household& household, const HttpRequest& request) {
    const std::string_view target = request.target;
    const std::string_view path = target.substr(0, target.find('?'));
    try {
        if (request.method == "GET" && path == "/state") return json_reply(200, state_json(household));
        if (request.method == "GET" && path == "/notifications") {
            json out = json::array();
            for (const auto& n : household.notifications()) {
                out.push_back({{"player_ip", n.player_ip},
                               {"service", n.service},
                               {"sid", n.sid},
                               {"callback", n.callback},
                               {"seq", n.seq},
                               {"status", n.status}});
            }
            return json_reply(200, out);
        }
        if (request.method == "GET" && path == "/requests") {
            // An empty "player=" counts as no filter and lists every request.
            const std::string player = query_value(target, "player");
            json list = json::array();
            for (const auto& r : player.empty() ? household.requests() : household.requests_to(player))
                list.push_back(request_json(r));
            return json_reply(200, list);
        }
        if (request.method == "DELETE" && path == "/requests") {
            household.clear_requests();
            return ok();
        }
        // An unknown path gets 404 whatever the method, so POST /state is 404 while GET /volume is
        // 405.
        auto command = commands().find(path);
        if (command == commands().end()) return json_reply(404, json{{"error", "no such command"}});
        if (request.method != "POST") return json_reply(405, json{{"error", "use POST"}});
        // json::parse rejects empty text, so an empty body stands for {} and commands without
        // fields, such as /requests/clear, need none.
        json body = request.body.empty() ? json::object() : json::parse(request.body);
        if (!body.is_object()) throw std::invalid_argument("the body must be a JSON object");
        // Runs before the reply is built, so a client that reads ok knows the household call has
        // returned.
        command->second(household, body);
        return ok();
    } catch (const json::exception& e) {
        // Must precede the std::exception handler, its base class. It catches parse errors and the
        // missing key from j.at("favorites"); errors from field arrive below with their own text.
        return json_reply(400, json{{"error", std::string("bad JSON: ") + e.what()}});
    } catch (const std::exception& e) {
        return json_reply(400, json{{"error", e.what()}});
    }
}

}  // namespace trellin::sim
