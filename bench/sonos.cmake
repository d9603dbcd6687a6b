trellin_bench(bench_soap SOURCES bench_soap.cpp LIBS trellin_sonos trellin_simlib)
trellin_bench(bench_parse SOURCES bench_parse.cpp LIBS trellin_sonos trellin_simlib)
trellin_bench(bench_discovery SOURCES bench_discovery.cpp LIBS trellin_sonos trellin_simlib)
