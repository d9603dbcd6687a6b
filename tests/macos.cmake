# The macOS shell on a Mac (the Debian lane, scripts/macos-check.sh, builds the
# same tests against GNUstep, with the scroll filter's too: their synthetic
# scroll events use a GNUstep constructor).
if(NOT APPLE OR NOT TRELLIN_BUILD_SHELL)
  return()
endif()

add_executable(test_macos_shell macos/test_main.mm macos/test_menu_renderer.mm macos/test_status_item.mm
  macos/test_main_thread.mm macos/test_scroll_conversion.mm macos/test_status_click.mm macos/test_app_delegate.mm
  macos/test_login_item_state.mm)
target_include_directories(test_macos_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_macos_shell PRIVATE trellin_macos GTest::gtest)
add_test(NAME test_macos_shell COMMAND test_macos_shell)
set_tests_properties(test_macos_shell PROPERTIES TIMEOUT 120)
