/*
 * Keeps the user's speaker addresses in a small JSON file that is read afresh for each change.
 * Adding and forgetting both load the list, alter it in memory and write the whole of it back, and
 * they write only if something changed. Loading checks the file's type and size before parsing,
 * and parsing rejects the whole list on the first bad entry, so a load error ends the change
 * before the save.
 */
#include "config/added_speakers.h"

#include "common/atomic_file.h"
#include "config/settings.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace trellin::config {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

Result<> save(const fs::path& file, const std::vector<SpeakerAddress>& addresses) {
    if (auto written = write_file_atomically(file, serialize_added_speakers(addresses)); !written) {
        return fail(fmt::format("cannot write {}: {}", file.string(), written.error().message));
    }
    return {};
}

}  // namespace

fs::path added_speakers_file() { return config_path() / "added_speakers.json"; }

std::string serialize_added_speakers(const std::vector<SpeakerAddress>& addresses) {
    json list = json::array();
    for (const auto& a : addresses) list.push_back(a.text);
    return list.dump(2) + "\n";
}

Result<std::vector<SpeakerAddress>> parse_added_speakers(std::string_view text) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("not JSON");
    if (!parsed.is_array()) return fail("not a list of addresses");
    // Counts entries before duplicates are dropped: 65 copies of one address are refused, though
    // they would shrink to one.
    if (parsed.size() > kMaxAddedSpeakers) return fail(fmt::format("more than {} addresses", kMaxAddedSpeakers));
    std::vector<SpeakerAddress> addresses;
    for (const auto& entry : parsed) {
        if (!entry.is_string()) return fail("an entry is not a string");
        auto address = parse_speaker_address(entry.get<std::string>());
        if (!address) return fail(fmt::format("\"{}\": {}", entry.get<std::string>(), address.error().message));
        if (std::ranges::find(addresses, *address) == addresses.end()) addresses.push_back(std::move(*address));
    }
    return addresses;
}

Result<std::vector<SpeakerAddress>> load_added_speakers(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    // Tested before ec, because a missing file can set ec as well, and that case is an empty list
    // rather than an error.
    if (status.type() == fs::file_type::not_found) return std::vector<SpeakerAddress>{};
    if (ec) return fail(fmt::format("cannot read {}: {}", file.string(), ec.message()));
    if (!fs::is_regular_file(status)) return fail(fmt::format("cannot read {}: not a file", file.string()));
    const auto size = fs::file_size(file, ec);
    if (ec || size > kMaxFileBytes) {
        return fail(fmt::format("cannot read {}: {}", file.string(), ec ? ec.message() : "too large"));
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened is caught here. An empty one passes and then fails to parse
    // as "not JSON", so zero bytes do not count as an empty list.
    if (!in && !in.eof()) return fail(fmt::format("cannot read {}", file.string()));
    auto parsed = parse_added_speakers(text.str());
    if (!parsed) return fail(fmt::format("{} is broken ({}); mend or remove it", file.string(), parsed.error().message));
    return parsed;
}

Result<bool> add_speaker(const fs::path& file, const SpeakerAddress& address) {
    auto addresses = load_added_speakers(file);
    if (!addresses) return std::unexpected(addresses.error());
    // Checked before the limit, so adding a known address to a full list gives false, not an
    // error.
    if (std::ranges::find(*addresses, address) != addresses->end()) return false;
    // Keeps the file loadable: with 64 addresses stored, a 65th would make parse_added_speakers
    // refuse the list next time.
    if (addresses->size() >= kMaxAddedSpeakers) {
        return fail(fmt::format("{} holds {} addresses already; forget one first", file.string(), kMaxAddedSpeakers));
    }
    addresses->push_back(address);
    if (auto saved = save(file, *addresses); !saved) return std::unexpected(saved.error());
    return true;
}

Result<bool> forget_speaker(const fs::path& file, const SpeakerAddress& address) {
    auto addresses = load_added_speakers(file);
    if (!addresses) return std::unexpected(addresses.error());
    const auto found = std::ranges::find(*addresses, address);
    if (found == addresses->end()) return false;
    // Removing the last address leaves a file holding an empty list; the file itself is not
    // deleted.
    addresses->erase(found);
    if (auto saved = save(file, *addresses); !saved) return std::unexpected(saved.error());
    return true;
}

}  // namespace trellin::config
