trellin_bench(bench_soap SOURCES bench_soap.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_bench(bench_parse SOURCES bench_parse.cpp LIBS trellin_sonos trellin_simlib)
trellin_bench(bench_discovery SOURCES bench_discovery.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_bench(bench_hostile SOURCES bench_hostile.cpp LIBS trellin_sonos trellin_simlib trellin_test_support NETNS)
