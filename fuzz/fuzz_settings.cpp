// The settings file's text. What parses must save and read back the same.
#include "config/settings.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellin::config;
    auto config = parse(FUZZ_INPUT(data, size));
    if (!config) return 0;
    const std::string saved = serialize(*config);
    auto again = parse(saved);
    FUZZ_CHECK(again.has_value());
    // An id that is not valid UTF-8 is saved with replacement characters, so
    // compare after one round.
    FUZZ_CHECK(serialize(*again) == saved);
    if (!config->default_target_id || *config->default_target_id == *again->default_target_id) {
        FUZZ_CHECK(*again == *config);
    }
    return 0;
}
