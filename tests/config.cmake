trellin_test(test_config SOURCES config/test_settings.cpp LIBS trellin_config trellin_log)
