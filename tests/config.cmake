trellin_test(test_config SOURCES config/test_settings.cpp config/test_added_speakers.cpp LIBS trellin_config trellin_log)
