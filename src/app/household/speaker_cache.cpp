#include "app/household/speaker_cache.h"

#include "app/core/app.h"
#include "common/atomic_file.h"
#include "common/xdg_dirs.h"
#include "log/log.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace trellin::app {
namespace {

using json = nlohmann::json;
constexpr std::uintmax_t kMaxCacheBytes = 1 << 20;

}  // namespace

std::string serialize_speakers(const std::vector<RememberedSpeaker>& speakers) {
    json list = json::array();
    for (const auto& s : speakers) {
        json entry{{"uuid", s.uuid}, {"room", s.room}, {"ip", s.ip}, {"household", s.household}};
        if (s.has_ht_control) entry["ht_control"] = *s.has_ht_control;
        list.push_back(std::move(entry));
    }
    return json{{"speakers", std::move(list)}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<std::vector<RememberedSpeaker>> parse_speakers(std::string_view text) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("not JSON");
    if (!parsed.is_object() || !parsed.contains("speakers") || !parsed["speakers"].is_array()) {
        return fail("no \"speakers\" list");
    }
    std::vector<RememberedSpeaker> speakers;
    for (const auto& entry : parsed["speakers"]) {
        if (speakers.size() >= kMaxRememberedSpeakers) break;
        if (!entry.is_object()) return fail("a speaker is not an object");
        RememberedSpeaker s;
        for (auto [key, field] : {std::pair{"uuid", &s.uuid}, std::pair{"room", &s.room}, std::pair{"ip", &s.ip},
                                  std::pair{"household", &s.household}}) {
            auto it = entry.find(key);
            if (it == entry.end() || !it->is_string())
                return fail(std::string("a speaker has no \"") + key + "\" text");
            *field = it->get<std::string>();
        }
        if (s.uuid.empty() || s.ip.empty()) return fail("a speaker has an empty uuid or ip");
        if (auto it = entry.find("ht_control"); it != entry.end()) {
            if (!it->is_boolean()) return fail("a speaker's \"ht_control\" is not true or false");
            s.has_ht_control = it->get<bool>();
        }
        speakers.push_back(std::move(s));
    }
    return speakers;
}

std::vector<RememberedSpeaker> remember_devices(const std::vector<sonos::SonosDevice>& devices) {
    std::vector<RememberedSpeaker> speakers;
    for (const auto& d : devices) {
        if (speakers.size() >= kMaxRememberedSpeakers) break;
        if (d.uuid.empty() || d.ip.empty()) continue;
        speakers.push_back({d.uuid, d.name, d.ip, d.household, d.has_ht_control});
    }
    return speakers;
}

std::vector<sonos::SonosDevice> remembered_devices(const std::vector<RememberedSpeaker>& speakers) {
    std::vector<sonos::SonosDevice> devices;
    for (const auto& s : speakers)
        devices.push_back({s.room, s.uuid, s.ip, "", s.household, s.has_ht_control.value_or(false)});
    std::stable_sort(devices.begin(), devices.end(),
                     [](const sonos::SonosDevice& a, const sonos::SonosDevice& b) { return a.name < b.name; });
    return devices;
}

std::vector<sonos::SsdpAnswer> remembered_answers(const std::vector<RememberedSpeaker>& speakers) {
    std::vector<sonos::SsdpAnswer> answers;
    for (const auto& s : speakers) {
        sonos::SsdpAnswer answer;
        answer.kind = sonos::SsdpAnswer::Kind::search_reply;
        // An IPv6 host would need brackets; players are found over IPv4.
        answer.location = "http://" + s.ip + ":1400/xml/device_description.xml";
        answer.uuid = s.uuid;
        answer.household = s.household;
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::optional<std::filesystem::path> speaker_cache_file() {
    auto home = xdg::cache_home();
    if (!home) return std::nullopt;
    return *home / "trellin" / "speakers.json";
}

std::vector<RememberedSpeaker> load_speaker_cache(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    auto log = log::get(kLogTarget);
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxCacheBytes) {
        log->warn("Ignoring the speaker cache {}: {}", file.string(), ec ? ec.message() : "too large");
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    auto parsed = parse_speakers(text);
    if (!parsed) {
        log->warn("Ignoring the speaker cache {}: {}", file.string(), parsed.error().message);
        return {};
    }
    return std::move(*parsed);
}

void save_speaker_cache(const std::filesystem::path& file, const std::vector<RememberedSpeaker>& speakers) {
    if (auto written = write_file_atomically(file, serialize_speakers(speakers)); !written) {
        log::get(kLogTarget)->warn("Could not write the speaker cache {}: {}", file.string(), written.error().message);
    }
}

}  // namespace trellin::app
