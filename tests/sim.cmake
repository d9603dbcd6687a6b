trellin_test(test_sim_household SOURCES sim/test_household.cpp LIBS trellin_simlib EXPAT::EXPAT NETNS)
