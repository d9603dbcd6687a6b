#pragma once
// The only addresses the simulated household serves on or answers to:
// loopback, the benchmarking range 198.18.0.0/15 and the documentation ranges
// (192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24). Tests give the latter to
// veth pairs between private network namespaces; nothing else is ever used.
#include <string_view>

namespace trellin::sim {

bool is_sim_ipv4(std::string_view address);

}  // namespace trellin::sim
