#pragma once
// The one way this program replaces a file on disk: write a uniquely named
// temporary file beside it, flush it, rename it over the target, flush the
// directory. A reader sees the old content or the new, never a mix, even with
// two writers at once or a crash half-way.
#include "common/result.h"

#include <filesystem>
#include <string_view>

namespace trellin {

struct AtomicWriteOptions {
    // Create missing parent directories first.
    bool create_directories = true;
};

// Replaces `path` with `bytes`. A new file gets 0666 less the umask, as any
// program's new file does; a file replaced keeps its mode. Temporary files
// are named ".<name>.XXXXXX" in the same directory; ones older than a minute
// (left by a crash) are removed.
// A directory that cannot be flushed after the rename is logged as a warning:
// the new content is in place, so the write still succeeds.
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                               AtomicWriteOptions options = {});

}  // namespace trellin
