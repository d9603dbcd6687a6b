#pragma once
// The settings file: $XDG_CONFIG_HOME/trellin/config.json (else ~/.config/...,
// else ./trellin), pretty-printed JSON with six keys, saved atomically.
#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trellin::config {

struct AppConfig {
    std::optional<std::string> default_target_id;
    bool launch_at_login = false;
    bool show_speaker_name = false;
    bool show_volume = false;
    bool invert_scroll = false;
    bool media_keys = true;

    bool operator==(const AppConfig&) const = default;
};

// The settings directory: the per-user configuration directory plus "trellin".
// Does not touch the file system.
std::filesystem::path config_path();

// The exact bytes the program writes (two-space indent, no final newline).
std::string serialize(const AppConfig& config);
// Strict reading: an object; known keys with the right types, each at most
// once; unknown keys skipped; nothing but whitespace after the value.
Result<AppConfig> parse(std::string_view text);

// One settings file in one directory. load() never fails; a file that exists but
// cannot be read or parsed is reported once (warning naming the file and the
// reason) and is moved aside to config.json.bad by the first save, so a
// hand-edited file is never silently destroyed.
class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path dir = config_path());

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file() const { return dir_ / "config.json"; }

    AppConfig load();
    // Creates the directory and replaces config.json atomically (a uniquely
    // named temporary file, so even two writers never leave a broken file).
    Result<> save(const AppConfig& config);

private:
    std::filesystem::path dir_;
    bool keep_broken_file_ = false;
};

}  // namespace trellin::config
