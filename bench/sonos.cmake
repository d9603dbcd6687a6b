trellin_bench(bench_soap SOURCES bench_soap.cpp LIBS trellin_sonos trellin_simlib)
