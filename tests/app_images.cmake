trellin_test(test_app_images SOURCES app/test_tray_images.cpp LIBS trellin_core)
