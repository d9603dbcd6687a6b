/*
 * Replaces a file by way of a temporary one in the same directory, so that the final rename stays
 * within one directory. Leftovers are swept first; then the new content is written, given its
 * mode, flushed and closed before the rename exposes it. A failure up to and including the rename
 * removes the temporary file and leaves the target as it was.
 */
#include "common/atomic_file.h"

#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace trellin {
namespace fs = std::filesystem;
namespace {

std::string os_error(int err) { return std::system_category().message(err); }

// One write may take only part of the bytes, so the loop drops what was accepted and goes on with
// the rest; a call interrupted by a signal is simply repeated.
Result<> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Makes a rename inside `dir` durable.
Result<> sync_directory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(os_error(errno));
    int rc = ::fsync(fd);
    // Saved at once, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory.
    if (rc != 0 && err != EINVAL) return fail(os_error(err));
    return {};
}

// Temporary files of an earlier writer that died before its rename.
void remove_stale_temporaries(const fs::path& dir, const std::string& prefix) {
    constexpr auto kStaleAfter = std::chrono::minutes(1);
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // The sweep is best effort: an error ends it or skips an entry, and the write goes ahead
    // regardless.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length check keeps out other files' temporaries: for the target "a" the prefix ".a."
        // also starts ".a.b.XXXXXX", which belongs to "a.b" and is two characters too long.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) continue;
        auto written = it->last_write_time(entry_ec);
        // A younger file may belong to a writer still at work. The error check covers a file that
        // vanished since it was listed.
        if (entry_ec || now - written < kStaleAfter) continue;
        fs::remove(it->path(), entry_ec);
    }
}

// Creates "<prefix>XXXXXX" in `dir` with a random suffix. Opened with 0666,
// so that the kernel applies the umask (and any default ACL) as for any new
// file; mkstemp would make it 0600 whatever the umask.
int create_temporary(const fs::path& dir, const std::string& prefix, std::string& name) {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so concurrent writers need no lock around it.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix) c = kChars[pick(random)];
        name = (dir / (prefix + suffix)).string();
        // O_EXCL makes the open fail if the name exists, so two writers can never share one
        // temporary file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another try; any other error goes back as -1 with errno
        // set for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Result<> write_file_atomically(const fs::path& path, std::string_view bytes, AtomicWriteOptions options) {
    // A bare file name has no parent path, so the current directory stands in.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (options.create_directories) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
    }
    const std::string prefix = "." + path.filename().string() + ".";
    remove_stale_temporaries(dir, prefix);

    std::string tmp;
    int fd = create_temporary(dir, prefix, tmp);
    if (fd < 0) return fail("cannot create a temporary file in " + dir.string() + ": " + os_error(errno));

    auto written = write_all(fd, bytes);
    // A file that already exists keeps its mode (a user's 0600 stays 0600).
    struct stat existing {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. If
    // stat fails, the mode from creation stays.
    if (written && ::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        written = fail(os_error(errno));
    }
    // Flushed before the rename; otherwise a crash could leave the target's name on content that
    // never reached the disk.
    if (written && ::fsync(fd) != 0) written = fail(os_error(errno));
    // close can still report a write error, so its result counts, unless an earlier error is
    // already held. EINTR is let pass because the data has been flushed by then.
    if (::close(fd) != 0 && written && errno != EINTR) written = fail(os_error(errno));
    if (!written) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + tmp + ": " + written.error().message);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved before unlink can change errno.
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("cannot rename " + tmp + " to " + path.string() + ": " + os_error(err));
    }
    // The new content is already in place here, so a failed flush does not turn the result into an
    // error.
    if (auto synced = sync_directory(dir); !synced) {
        log::get("trellin")->warn("Wrote {} but could not flush {}: {}", path.string(), dir.string(),
                                  synced.error().message);
    }
    return {};
}

}  // namespace trellin
