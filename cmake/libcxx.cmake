# The clang + libc++ build (the standard library a macOS build uses). Debian's
# shared fmt, spdlog, Boost.URL and GoogleTest are built against libstdc++ and
# cannot be linked from libc++ code, so this build provides the same target
# names from headers and sources instead:
#   fmt::fmt       compiled here from Debian's headers (cmake/fmt_src.cpp)
#   spdlog::spdlog compiled here on that fmt (cmake/spdlog_src.cpp)
#   Boost::url     compiled here from <boost/url/src.hpp>
#   GTest::*       built here from Debian's googletest sources
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TRELLIN_LIBCXX needs clang (for example CXX=clang++-16)")
endif()
add_compile_options(-stdlib=libc++)
add_link_options(-stdlib=libc++)

# fmt and spdlog compiled once each from their headers' implementation files:
# header-only, each of the fifty-odd files that log would compile them again.
add_library(trellin_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/fmt_src.cpp)
add_library(fmt::fmt ALIAS trellin_fmt)

add_library(trellin_spdlog STATIC ${CMAKE_CURRENT_LIST_DIR}/spdlog_src.cpp)
target_compile_definitions(trellin_spdlog PUBLIC SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
target_link_libraries(trellin_spdlog PUBLIC fmt::fmt Threads::Threads)
add_library(spdlog::spdlog ALIAS trellin_spdlog)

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
