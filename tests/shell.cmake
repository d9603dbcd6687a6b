# The Linux desktop shell (tests/macos.cmake has the macOS one). GTK, GLib and WebKit report leaks and races of their
# own under sanitizers, so nothing here is built in sanitizer builds.
if(NOT TRELLIN_BUILD_SHELL OR APPLE)
  return()
endif()

trellin_test(test_shell NO_PCH
  SOURCES shell/test_icon_pixmap.cpp shell/test_scroll_notches.cpp shell/test_dbus_menu.cpp shell/test_icon_theme.cpp shell/test_autostart.cpp
          shell/test_menu_render.cpp shell/test_about_page.cpp shell/test_glib_shell.cpp shell/test_about_program.cpp
          shell/test_mpris.cpp shell/test_no_tray.cpp shell/test_lxqt_panel_shade.cpp
  LIBS trellin_linux trellin_about_page)

# The About companion with a web site set, for the test of its link.
set(_about ${PROJECT_SOURCE_DIR}/src/platform/linux/about)
add_executable(trellin-about-linktest ${_about}/about_main.cpp ${_about}/about_app.cpp)
target_link_libraries(trellin-about-linktest PRIVATE trellin_about_page PkgConfig::TRELLIN_WEBKIT)
target_compile_definitions(trellin-about-linktest PRIVATE TRELLIN_WEBSITE_URL="https://trellin.example.org/")
trellin_embed(trellin-about-linktest trellin_about_page_html ${PROJECT_SOURCE_DIR}/assets/about/index.html)
trellin_embed(trellin-about-linktest trellin_about_logo_png ${PROJECT_SOURCE_DIR}/assets/logo.png)

# End to end: the real program under Xvfb, a private session bus with a real
# StatusNotifierWatcher, and trellin-sim in a private network namespace.
foreach(_class TrayTest WatcherTest StartupTest AboutTest CommandLineTest)
  add_test(NAME shell_e2e_${_class} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/e2e/run.sh ${_class})
  set_tests_properties(shell_e2e_${_class} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
    ENVIRONMENT "TRELLIN_BUILD_DIR=${PROJECT_BINARY_DIR};TRELLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endforeach()

# The tray in a real panel: xfce4-panel (light theme) on Xvfb. Screenshots
# land in build/screenshots.
add_test(NAME shell_e2e_XfcePanelTest
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/e2e/run.sh test_xfce_panel.py XfcePanelTest)
set_tests_properties(shell_e2e_XfcePanelTest PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
  ENVIRONMENT "TRELLIN_BUILD_DIR=${PROJECT_BINARY_DIR};TRELLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")

# What desktops find after `cmake --install`: the menu entry, its icon and the
# tray's symbolic icons.
add_test(NAME shell_symbolic_icons
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/symbolic_icons.py ${PROJECT_SOURCE_DIR})

add_test(NAME shell_install_layout
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/install_layout.sh ${PROJECT_BINARY_DIR})

# Real homes: the tray and the household in separate network namespaces joined
# by veth pairs (198.18.0.0/15 only). Root only; skipped (77) without it.
foreach(_class LaptopTest TwoInterfacesTest MovedSpeakerTest LinkLostTest WarmStartTest TwoHouseholdsTest
               FirewallTest FirewallWarmStartTest OtherSubnetTest)
  add_test(NAME homes_e2e_${_class} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/shell/e2e/homes_run.sh ${_class})
  set_tests_properties(homes_e2e_${_class} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "TRELLIN_BUILD_DIR=${PROJECT_BINARY_DIR};TRELLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endforeach()
