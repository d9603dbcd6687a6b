#include "config/settings.h"

#include "common/atomic_file.h"
#include "common/xdg_dirs.h"
#include "log/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace trellin::config {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "trellin.config";
// The settings are a few hundred bytes; a larger file is not read at all.
constexpr std::size_t kMaxFileBytes = 64 * 1024;
// How many kept-aside broken files (config.json.bad, .bad.1, ...) to look past.
constexpr int kMaxKeptBrokenFiles = 1000;

std::string os_error(int err) { return std::system_category().message(err); }

// Builds the record straight from parser events, so a repeated key can be
// refused (a DOM parse silently keeps the last one) and unknown members are
// skipped without being stored.
class SettingsReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    AppConfig config;
    std::string error;

    bool null() override {
        return value(Kind::null, [&] { config.default_target_id.reset(); });
    }
    bool boolean(bool v) override {
        return value(Kind::boolean, [&] { *boolean_field() = v; });
    }
    bool string(string_t& v) override {
        return value(Kind::string, [&] { config.default_target_id = std::move(v); });
    }
    bool number_integer(number_integer_t) override {
        return value(Kind::other, [] {});
    }
    bool number_unsigned(number_unsigned_t) override {
        return value(Kind::other, [] {});
    }
    bool number_float(number_float_t, const string_t&) override {
        return value(Kind::other, [] {});
    }
    bool binary(binary_t&) override {
        return value(Kind::other, [] {});
    }

    bool start_object(std::size_t) override {
        bool ok = depth_ == 0 || value(Kind::other, [] {});
        ++depth_;
        return ok;
    }
    bool start_array(std::size_t) override {
        bool ok = value(Kind::other, [] {});
        ++depth_;
        return ok;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        if (!seen_.insert(name).second) {
            error = "key " + name + " appears twice";
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) override {
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        std::string_view what = ex.what();
        if (auto pos = what.find("] "); what.starts_with("[json.exception") && pos != what.npos) {
            what.remove_prefix(pos + 2);
        }
        error = std::string(what);
        return false;
    }

private:
    enum class Kind { null, boolean, string, other };

    int depth_ = 0;  // 1 inside the top-level object
    std::string key_;
    std::set<std::string, std::less<>> seen_;

    // Checks where a value sits and whether its type fits its key; stores it
    // when it belongs to a known member. Values of unknown members, and
    // anything nested below them, are skipped.
    template <class Store>
    bool value(Kind kind, Store store) {
        if (depth_ == 0) {
            error = "the settings are not a JSON object";
            return false;
        }
        if (depth_ > 1) return true;
        if (key_ == "default_target_id") {
            if (kind != Kind::null && kind != Kind::string) {
                error = "default_target_id is not a string or null";
                return false;
            }
        } else if (boolean_field()) {
            if (kind != Kind::boolean) {
                error = key_ + " is not a boolean";
                return false;
            }
        } else {
            return true;
        }
        store();
        return true;
    }

    bool* boolean_field() {
        if (key_ == "launch_at_login") return &config.launch_at_login;
        if (key_ == "show_speaker_name") return &config.show_speaker_name;
        if (key_ == "show_volume") return &config.show_volume;
        if (key_ == "invert_scroll") return &config.invert_scroll;
        if (key_ == "media_keys") return &config.media_keys;
        return nullptr;
    }
};

// Reads a whole regular file of at most kMaxFileBytes. Never blocks on a FIFO
// or device, and never reads more than the limit whatever the file claims.
Result<std::string> read_file(const fs::path& path, int& open_errno) {
    open_errno = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        open_errno = errno;
        return fail(os_error(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail(os_error(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? os_error(EISDIR) : "not a regular file");
    }
    const auto too_large = [&] {
        ::close(fd);
        return fail(fmt::format("larger than {} KiB", kMaxFileBytes / 1024));
    };
    if (st.st_size > static_cast<off_t>(kMaxFileBytes)) return too_large();
    std::string text;
    char chunk[4096];
    for (;;) {
        if (text.size() > kMaxFileBytes) return too_large();  // grew while being read
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail(os_error(err));
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The first name among config.json.bad, config.json.bad.1, ... that nothing
// (file, directory, link) takes yet; nullopt when all are taken.
std::optional<fs::path> free_broken_name(const fs::path& path) {
    for (int n = 0; n < kMaxKeptBrokenFiles; ++n) {
        fs::path candidate = path;
        candidate += n == 0 ? std::string(".bad") : fmt::format(".bad.{}", n);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return std::nullopt;
}

// Moves an unreadable settings file aside so that it is never overwritten,
// keeping every earlier one.
Result<> move_broken_file_aside(const fs::path& path) {
    auto bad = free_broken_name(path);
    if (!bad) {
        return fail(
            fmt::format("cannot move {} aside: {} earlier copies are in the way", path.string(), kMaxKeptBrokenFiles));
    }
    if (::rename(path.c_str(), bad->c_str()) != 0 && errno != ENOENT) {
        int err = errno;
        return fail("cannot move " + path.string() + " aside to " + bad->string() + ": " + os_error(err));
    }
    return {};
}

}  // namespace

fs::path config_path() {
    if (auto base = xdg::config_home()) return *base / "trellin";
    return fs::path(".") / "trellin";
}

std::string serialize(const AppConfig& config) {
    nlohmann::ordered_json doc;
    if (config.default_target_id) {
        doc["default_target_id"] = *config.default_target_id;
    } else {
        doc["default_target_id"] = nullptr;
    }
    doc["launch_at_login"] = config.launch_at_login;
    doc["show_speaker_name"] = config.show_speaker_name;
    doc["show_volume"] = config.show_volume;
    doc["invert_scroll"] = config.invert_scroll;
    doc["media_keys"] = config.media_keys;
    // An id that is not valid UTF-8 is written with replacement characters
    // rather than making the save throw.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<AppConfig> parse(std::string_view text) {
    // The JSON reader stops at a NUL as at the end of input, which would let
    // anything after one pass unseen.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(fmt::format("a NUL byte at offset {}", nul));
    }
    SettingsReader reader;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) {
        return fail(reader.error.empty() ? "malformed JSON" : reader.error);
    }
    return reader.config;
}

SettingsFile::SettingsFile(fs::path dir) : dir_(std::move(dir)) {}

AppConfig SettingsFile::load() {
    const fs::path path = file();
    int open_errno = 0;
    auto text = read_file(path, open_errno);
    if (!text && open_errno == ENOENT) return AppConfig{};
    auto parsed = text ? parse(*text) : Result<AppConfig>(std::unexpected(text.error()));
    if (parsed) return *parsed;
    keep_broken_file_ = true;
    log::get(kLogTarget)
        ->warn(
            "Ignoring settings file {}: {}; using the defaults (the next save keeps it as {}.bad, or the first free "
            "{}.bad.N)",
            path.string(), parsed.error().message, path.filename().string(), path.filename().string());
    return AppConfig{};
}

Result<> SettingsFile::save(const AppConfig& config) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return fail("cannot create " + dir_.string() + ": " + ec.message());

    const fs::path path = file();
    if (keep_broken_file_) {
        if (auto kept = move_broken_file_aside(path); !kept) return kept;
        keep_broken_file_ = false;
    }

    return write_file_atomically(path, serialize(config), {.create_directories = false});
}

}  // namespace trellin::config
