// Linked into every test binary that searches for speakers. A search is
// multicast, and it must never leave the machine: before any test starts,
// refuse to run where an interface other than loopback is up. ctest runs
// these binaries through scripts/in-netns.sh, which gives them only loopback.
// Refusing is "skipped" (77) for a developer's run, a failure where every
// test must run (TRELLIN_REQUIRE_ALL_TESTS=1, as CI sets it).
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void refuse() {
    const char* required = std::getenv("TRELLIN_REQUIRE_ALL_TESTS");
    std::_Exit(required != nullptr && std::string_view(required) == "1" ? 1 : 77);
}

[[maybe_unused]] const bool only_loopback_here = [] {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        std::perror("getifaddrs");
        refuse();
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0) {
            std::fprintf(stderr,
                         "%s is up: this test multicasts searches and runs only in a private network "
                         "namespace (scripts/in-netns.sh <test>, or ctest)\n",
                         a->ifa_name);
            refuse();
        }
    }
    ::freeifaddrs(list);
    return true;
}();

}  // namespace
