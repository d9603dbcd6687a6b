// Linked into every test binary that searches for speakers. A search is
// multicast, and it must never leave the machine: before any test starts,
// refuse to run where an interface other than loopback is up. ctest runs
// these binaries through scripts/in-netns.sh, which gives them only loopback.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[maybe_unused]] const bool only_loopback_here = [] {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        std::perror("getifaddrs");
        std::_Exit(77);
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0) {
            std::fprintf(stderr,
                         "%s is up: this test multicasts searches and runs only in a private network "
                         "namespace (scripts/in-netns.sh <test>, or ctest)\n",
                         a->ifa_name);
            std::_Exit(77);
        }
    }
    ::freeifaddrs(list);
    return true;
}();

}  // namespace
