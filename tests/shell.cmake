# The Linux desktop shell. GTK, GLib and WebKit report leaks and races of their
# own under sanitizers, so nothing here is built in sanitizer builds.
if(NOT TRELLIN_BUILD_SHELL)
  return()
endif()

trellin_test(test_shell
  SOURCES shell/test_icon_pixmap.cpp shell/test_scroll_notches.cpp shell/test_autostart.cpp
          shell/test_menu_render.cpp shell/test_about_page.cpp
  LIBS trellin_linux trellin_about_page)
