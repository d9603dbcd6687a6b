trellin_test(test_sim_household SOURCES sim/test_household.cpp LIBS trellin_simlib trellin_common EXPAT::EXPAT NETNS)
