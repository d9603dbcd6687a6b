# The Debian package made from this build: built with cpack, checked by
# lintian and appstreamcli, unpacked and run (tests/package/deb_package.sh).
if(NOT TRELLIN_BUILD_SHELL OR APPLE)
  return()
endif()

add_test(NAME package_deb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/deb_package.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
# cpack installs the build as `cmake --install` does, and both write the
# build's install_manifest.txt.
set_tests_properties(package_deb PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK install_manifest)
set_tests_properties(shell_install_layout PROPERTIES RESOURCE_LOCK install_manifest)
