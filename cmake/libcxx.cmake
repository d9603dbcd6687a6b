# The clang + libc++ build (the standard library a macOS build uses). Debian's
# shared fmt, spdlog, Boost.URL and GoogleTest are built against libstdc++ and
# cannot be linked from libc++ code, so this build provides the same target
# names from headers and sources instead:
#   fmt::fmt       header-only (FMT_HEADER_ONLY)
#   spdlog::spdlog header-only on that fmt
#   Boost::url     compiled here from <boost/url/src.hpp>
#   GTest::*       built here from Debian's googletest sources
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TRELLIN_LIBCXX needs clang (for example CXX=clang++-16)")
endif()
add_compile_options(-stdlib=libc++)
add_link_options(-stdlib=libc++)

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1")

add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL"
  INTERFACE_LINK_LIBRARIES "fmt::fmt;Threads::Threads")

add_library(trellin_boost_url STATIC ${CMAKE_CURRENT_LIST_DIR}/boost_url_src.cpp)
target_link_libraries(trellin_boost_url PUBLIC Boost::headers)
add_library(Boost::url ALIAS trellin_boost_url)

if(TRELLIN_BUILD_TESTS)
  set(TRELLIN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own CMake defines the GTest::gtest, GTest::gmock, ... aliases.
  add_subdirectory(${TRELLIN_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(_gtest gtest gtest_main gmock gmock_main)
    trellin_test_code(${_gtest})
  endforeach()
endif()
