#pragma once
// The speakers the user named: $XDG_CONFIG_HOME/trellin/added_speakers.json,
// a JSON list of address strings, replaced atomically. A file that cannot be
// read is never overwritten: adding or forgetting then fails and says why,
// and the file stays for the user to mend.
#include "common/result.h"
#include "config/speaker_address.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trellin::config {

inline constexpr std::size_t kMaxAddedSpeakers = 64;

// The file in the settings directory (config_path()); touches nothing.
std::filesystem::path added_speakers_file();

// Pure. Two-space indent, a final newline.
std::string serialize_added_speakers(const std::vector<SpeakerAddress>& addresses);
// Pure. A list of at most kMaxAddedSpeakers valid addresses; duplicates kept once.
Result<std::vector<SpeakerAddress>> parse_added_speakers(std::string_view json);

// No file: an empty list. An unreadable or broken one: an error naming the file.
Result<std::vector<SpeakerAddress>> load_added_speakers(const std::filesystem::path& file);
// true when the address was new (and written), false when it was there already.
Result<bool> add_speaker(const std::filesystem::path& file, const SpeakerAddress& address);
// true when it was there (and the file was rewritten without it).
Result<bool> forget_speaker(const std::filesystem::path& file, const SpeakerAddress& address);

}  // namespace trellin::config
