trellin_test(test_common SOURCES common/test_clock.cpp common/test_log.cpp common/test_files.cpp common/test_utf8.cpp common/test_run_all.cpp LIBS trellin_common trellin_log)
