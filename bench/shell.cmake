# The desktop shell's figures; bench/shell_bench.sh runs them in the private
# network namespace with a virtual display and a session bus.
if(NOT TRELLIN_BUILD_SHELL)
  return()
endif()
trellin_bench(bench_shell_click SOURCES bench_shell_click.cpp LIBS trellin_simlib PkgConfig::TRELLIN_GIO NETNS)
