// The household file: JSON, described in tools/sim/README.md.
#include "sim/documents.h"
#include "sim/household.h"
#include "sim/household_check.h"
#include "sim/household_json.h"
#include "sim/play_settings.h"
#include "sim/sim_addresses.h"
#include "sim/xml_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace trellin::sim {
namespace {

using nlohmann::json;

// Every complaint about the file's content goes through here, and `where` is a path the callers
// build up, so a message can read "household file: players[0].queue[2].title: has the wrong type".
[[noreturn]] void bad(const std::string& where, const std::string& what) {
    throw std::invalid_argument("household file: " + where + ": " + what);
}

// Strict reading: a misspelt key is an error, not a silent default.
void only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys) {
    // This must come first: items() also walks arrays, with the indexes as keys. It is what
    // guarantees the callers an object to look keys up in.
    if (!object.is_object()) bad(where, "must be an object");
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (auto k : keys) known = known || key == k;
        if (!known) bad(where, "unknown key \"" + key + "\"");
    }
}

// An absent key leaves `out` untouched, so the default in the setup struct stands. A key that is
// present with null or another unfitting type is an error, reported with its full path instead of
// the library's own exception.
template <class T>
void read(const json& object, const char* key, T& out, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return;
    try {
        out = it->get<T>();
    } catch (const json::exception&) {
        bad(where + "." + key, "has the wrong type");
    }
}

PlayerSetup read_player(const json& j, const std::string& where) {
    // A new player field needs its key in this list as well as a read() below; with the read
    // alone, a file that uses the key is rejected as unknown.
    only_keys(j, where,
              {"uuid",
               "room",
               "ip",
               "model",
               "model_number",
               "invisible",
               "zone_bridge",
               "keep_alive",
               "upnp_enabled",
               "satellites",
               "transport_state",
               "transport_uri",
               "transport_metadata",
               "volume",
               "muted",
               "queue",
               "stream_content",
               "ht_control",
               "speech_enhance_switch",
               "night_mode",
               "speech_enhancement",
               "play_mode",
               "crossfade",
               "sleep_timer"});
    PlayerSetup p;
    read(j, "uuid", p.uuid, where);
    read(j, "room", p.room, where);
    read(j, "ip", p.ip, where);
    read(j, "model", p.model, where);
    read(j, "model_number", p.model_number, where);
    read(j, "invisible", p.invisible, where);
    read(j, "zone_bridge", p.zone_bridge, where);
    read(j, "keep_alive", p.keep_alive, where);
    read(j, "upnp_enabled", p.upnp_enabled, where);
    read(j, "satellites", p.satellites, where);
    read(j, "transport_state", p.transport_state, where);
    // Absent and empty mean different things here. Without the key the optional stays unset and
    // the player starts on its own queue; "transport_uri": "" sets it to an empty string, so
    // nothing is loaded.
    if (j.contains("transport_uri")) {
        std::string uri;
        read(j, "transport_uri", uri, where);
        p.transport_uri = uri;
    }
    read(j, "transport_metadata", p.transport_metadata, where);
    read(j, "volume", p.volume, where);
    read(j, "muted", p.muted, where);
    read(j, "ht_control", p.ht_control, where);
    read(j, "speech_enhance_switch", p.speech_enhance_switch, where);
    // The file writes these two as true or false while the setup keeps them as int. Reading
    // through a bool makes a number such as 1 a type error and stores 0 or 1.
    bool night_mode = false, speech_enhancement = false;
    read(j, "night_mode", night_mode, where);
    read(j, "speech_enhancement", speech_enhancement, where);
    p.night_mode = night_mode;
    p.speech_enhancement = speech_enhancement;
    read(j, "stream_content", p.stream_content, where);
    read(j, "play_mode", p.play_mode, where);
    read(j, "crossfade", p.crossfade, where);
    read(j, "sleep_timer", p.sleep_timer, where);
    if (!is_play_mode(p.play_mode)) bad(where + ".play_mode", "\"" + p.play_mode + "\" is not a play mode");
    // A throwaway timer tries the text, and only its verdict is used; the setup keeps the string.
    // An empty string means no timer and is not tried.
    if (!p.sleep_timer.empty() && !SleepTimer{}.configure(p.sleep_timer, {}))
        bad(where + ".sleep_timer", "\"" + p.sleep_timer + "\" is not H:MM:SS");
    if (auto q = j.find("queue"); q != j.end()) {
        if (!q->is_array()) bad(where + ".queue", "must be an array");
        for (std::size_t t = 0; t < q->size(); ++t) {
            const std::string at = where + ".queue[" + std::to_string(t) + "]";
            const json& tj = (*q)[t];
            only_keys(tj, at, {"title", "artist", "album", "duration", "uri", "album_art"});
            TrackSetup track;
            read(tj, "title", track.title, at);
            read(tj, "artist", track.artist, at);
            read(tj, "album", track.album, at);
            read(tj, "duration", track.duration, at);
            read(tj, "uri", track.uri, at);
            read(tj, "album_art", track.album_art, at);
            p.queue.push_back(std::move(track));
        }
    }
    // The room is the one key a player must have. A missing uuid or ip is filled in later by
    // complete_household().
    if (p.room.empty()) bad(where, "needs a \"room\"");
    return p;
}

// A group is either a plain list, ["Kitchen", "Den"], where the first member becomes coordinator,
// or an object that may name another one. Names are kept as written; complete_household() turns
// them into uuids and checks that the coordinator is a member.
GroupSetup read_group(const json& j, const std::string& where) {
    GroupSetup g;
    if (j.is_array()) {
        // Wrapping the list in a one-key object lets read() do the conversion and the error report
        // for this form too.
        read(json{{"m", j}}, "m", g.members, where);
    } else {
        only_keys(j, where, {"coordinator", "members"});
        read(j, "members", g.members, where);
        read(j, "coordinator", g.coordinator, where);
    }
    if (g.members.empty()) bad(where, "has no members");
    if (g.coordinator.empty()) g.coordinator = g.members.front();
    return g;
}

FavoriteSetup read_favorite(const json& j, const std::string& where) {
    only_keys(j, where, {"id", "title", "uri", "metadata", "type", "description"});
    FavoriteSetup f;
    read(j, "id", f.id, where);
    read(j, "title", f.title, where);
    read(j, "uri", f.uri, where);
    read(j, "type", f.type, where);
    read(j, "description", f.description, where);
    // The default is built from the fields read above, so this has to stay after them. A
    // "metadata" key that is present but empty is kept empty and gets no default.
    if (j.contains("metadata"))
        read(j, "metadata", f.metadata, where);
    else
        f.metadata = default_favorite_metadata(f);
    return f;
}

}  // namespace

std::vector<FavoriteSetup> favorites_from_json(const json& list) {
    if (!list.is_array()) bad("favorites", "must be a list");
    std::vector<FavoriteSetup> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(read_favorite(list[i], "favorites[" + std::to_string(i) + "]"));
        // Ids are numbered by position in the list, not by how many were missing: a third entry
        // without an id becomes "FV:2/3", even if the first two have their own.
        if (out.back().id.empty()) out.back().id = "FV:2/" + std::to_string(i + 1);
    }
    return out;
}

// Syntax errors are rethrown as std::invalid_argument, so callers have one exception type for
// everything wrong with a file. Names are resolved only after all lists are read, which lets a
// player name a satellite that is listed after it.
HouseholdSetup parse_household(std::string_view text) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        throw std::invalid_argument(std::string("household file: not valid JSON: ") + e.what());
    }
    only_keys(j, "top level", {"players", "groups", "favorites", "old_zgs_form", "household_id"});
    HouseholdSetup setup;
    if (!j.contains("players") || !j["players"].is_array()) bad("top level", "needs a \"players\" list");
    for (std::size_t i = 0; i < j["players"].size(); ++i)
        setup.players.push_back(read_player(j["players"][i], "players[" + std::to_string(i) + "]"));
    if (j.contains("groups")) {
        if (!j["groups"].is_array()) bad("groups", "must be a list");
        for (std::size_t i = 0; i < j["groups"].size(); ++i)
            setup.groups.push_back(read_group(j["groups"][i], "groups[" + std::to_string(i) + "]"));
    }
    if (j.contains("favorites")) setup.favorites = favorites_from_json(j["favorites"]);
    read(j, "old_zgs_form", setup.old_zgs_form, "top level");
    read(j, "household_id", setup.household_id, "top level");
    complete_household(setup);
    return setup;
}

// Binary mode hands the parser the bytes unchanged. An empty file gives an empty string, which the
// parser rejects as invalid JSON.
HouseholdSetup load_household(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::invalid_argument("household file: cannot open " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse_household(text.str());
}

// The index plus one fills six hex digits: 0 gives "RINCON_000E5800000101400", 9 gives
// "RINCON_000E5800000A01400". The mask holds the number to six digits, so the result is 24
// characters and fits the buffer; ids repeat after 0x1000000 players.
std::string generated_uuid(int index) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "RINCON_000E58%06X01400", unsigned(index + 1) & 0xFFFFFFu);
    return buf;
}

HouseholdSetup make_household(int players) {
    HouseholdSetup setup;
    for (int i = 0; i < players; ++i) {
        PlayerSetup p;
        char room[32];
        std::snprintf(room, sizeof room, "Room %02d", i + 1);
        p.room = room;
        p.uuid = generated_uuid(i);
        // A short queue of library tracks, as a player that has been used has.
        p.queue = {{"Ex's & Oh's", "Elle King", "Love Stuff", "0:03:22", "", ""},
                   {"Turn Down for What", "DJ Snake & Lil Jon", "Turn Down for What - Single", "0:03:33", "", ""},
                   {"Blowin' in the Wind", "Bob Dylan", "The Freewheelin' Bob Dylan", "0:02:48", "", ""}};
        setup.players.push_back(std::move(p));
    }
    auto fav = [&](std::string id, std::string title, std::string uri, std::string type = "instantPlay") {
        FavoriteSetup f{std::move(id), std::move(title), std::move(uri), "", std::move(type)};
        f.metadata = default_favorite_metadata(f);
        setup.favorites.push_back(std::move(f));
    };
    // Between them the titles hold an ampersand, an apostrophe and a less-than sign, which puts
    // XML escaping to use. The last entry is a shortcut with no uri.
    fav("FV:2/1", "Rock & Roll",
        "x-rincon-cpcontainer:1006206cplaylist%3a37i9dQZF1DWXRqgorJj26U?sid=9&flags=8300&sn=1");
    fav("FV:2/2", "Radio Paradise", "x-sonosapi-stream:s13606?sid=254&flags=8224&sn=0");
    fav("FV:2/3", "Kids' Songs", "x-rincon-cpcontainer:1004206calbum%3a5GRnydamKvIeG46dycID6v?sid=9&flags=8300&sn=1");
    fav("FV:2/4", "<3 Love Songs", "x-sonosapi-radio:ST%3a1001?sid=9&flags=8296&sn=1");
    fav("FV:2/5", "Morning News", "", "shortcut");
    complete_household(setup);
    return setup;
}

namespace {

std::string next_free_ip(std::uint32_t& counter, const std::set<std::string>& used) {
    for (;;) {
        std::uint32_t k = counter++;
        if ((k & 0xFF) == 0 || (k & 0xFF) == 0xFF || k >= 0xFFFFFF) {
            if (k >= 0xFFFFFF) throw std::invalid_argument("household: out of loopback addresses");
            continue;
        }
        std::string ip = "127." + std::to_string((k >> 16) & 0xFF) + "." + std::to_string((k >> 8) & 0xFF) + "." +
                         std::to_string(k & 0xFF);
        if (!used.contains(ip)) return ip;
    }
}

}  // namespace

// The order of the passes matters: uuids and addresses are complete before any name is looked up,
// because names may be either. The setup is changed in place, so after a throw it may be partly
// filled. A second run finds uuids where names stood, and these resolve to themselves.
void complete_household(HouseholdSetup& setup) {
    std::set<std::string> uuids, ips;
    for (std::size_t i = 0; i < setup.players.size(); ++i) {
        auto& p = setup.players[i];
        // Generated from the position, so it can collide with a uuid written out for another
        // player; that is reported as a duplicate.
        if (p.uuid.empty()) p.uuid = generated_uuid(int(i));
        if (!uuids.insert(p.uuid).second) throw std::invalid_argument("household: duplicate uuid " + p.uuid);
        if (!p.ip.empty()) {
            if (!is_sim_ipv4(p.ip))
                throw std::invalid_argument("household: " + p.ip +
                                            " is not in 127.0.0.0/8, 198.18.0.0/15 or a documentation range");
            if (!ips.insert(p.ip).second) throw std::invalid_argument("household: duplicate address " + p.ip);
        }
        if (p.volume < 0 || p.volume > 100)
            throw std::invalid_argument("household: volume of " + p.room + " is outside 0 to 100");
    }
    std::uint32_t counter = 2;
    for (auto& p : setup.players) {
        if (p.ip.empty()) {
            p.ip = next_free_ip(counter, ips);
            ips.insert(p.ip);
        }
    }
    // A uuid or address match on any player wins over a room name. For rooms the first pass takes
    // visible players only, so the name of a stereo pair's room gives its visible half; the second
    // pass accepts a hidden player when no visible one has the name.
    auto resolve = [&](const std::string& name) -> std::string {
        for (const auto& p : setup.players)
            if (p.uuid == name || p.ip == name) return p.uuid;
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& p : setup.players)
                if (p.room == name && (pass == 1 || !p.invisible)) return p.uuid;
        throw std::invalid_argument("household: no player \"" + name + "\"");
    };
    // Shared by satellites and groups, and satellites go in first. A group that lists a satellite
    // therefore fails, as does a player listed twice in one group.
    std::set<std::string> placed;
    for (auto& p : setup.players)
        for (auto& s : p.satellites) {
            s = resolve(s);
            if (s == p.uuid) throw std::invalid_argument("household: " + p.room + " is its own satellite");
            if (!placed.insert(s).second) throw std::invalid_argument("household: satellite " + s + " used twice");
        }
    for (auto& g : setup.groups) {
        if (g.members.empty()) throw std::invalid_argument("household: a group has no members");
        for (auto& m : g.members) {
            m = resolve(m);
            if (!placed.insert(m).second)
                throw std::invalid_argument("household: " + m + " is in two groups or is a satellite");
        }
        // The members are uuids by now, so the membership test below works even if the coordinator
        // was given by room and the member by address.
        g.coordinator = g.coordinator.empty() ? g.members.front() : resolve(g.coordinator);
        bool found = false;
        for (auto& m : g.members) found = found || m == g.coordinator;
        if (!found) throw std::invalid_argument("household: coordinator " + g.coordinator + " is not a member");
    }
    // Both loaders above have given every favorite an id already; the empty check matters for
    // setups built in code.
    std::set<std::string> fav_ids;
    for (auto& f : setup.favorites) {
        if (f.id.empty()) throw std::invalid_argument("household: a favorite has no id");
        if (!fav_ids.insert(f.id).second) throw std::invalid_argument("household: duplicate favorite " + f.id);
    }
}

}  // namespace trellin::sim
