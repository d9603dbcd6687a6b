# The application core: an idle poll iteration against trellin-sim in a child
# process (run inside scripts/in-netns.sh), and building the status menu.
trellin_bench(bench_core SOURCES bench_core.cpp LIBS trellin_core trellin_headless NETNS)
target_compile_definitions(bench_core PRIVATE TRELLIN_SIM_PATH="$<TARGET_FILE:trellin-sim>")
add_dependencies(bench_core trellin-sim)
