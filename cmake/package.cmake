# The Debian package, made by CPack from the normal build:
#   cpack --config <build>/CPackConfig.cmake    ->  trellin_<version>_amd64.deb
# It holds what `cmake --install` lays out, under /usr: the program, its About
# companion, the desktop file, the AppStream metainfo, the icons, and the
# copyright and changelog files Debian asks of every package. Dependencies
# come from the binaries (dpkg-shlibdeps); the binaries are stripped.
include(GNUInstallDirs)

set(TRELLIN_PACKAGE_MAINTAINER "The Trellin maintainers <maintainers@users.noreply.c-seed-095d599e.example>"
    CACHE STRING "Maintainer named by the Debian package and its changelog")

# The metainfo lists the releases for software centres; its newest must be
# this version, and its date is the changelog's.
set(_metainfo ${PROJECT_SOURCE_DIR}/assets/${TRELLIN_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_metainfo})
file(READ ${_metainfo} _metainfo_text)
if(NOT _metainfo_text MATCHES "<release version=\"([^\"]+)\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "${_metainfo} lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${_metainfo}: the newest release is ${CMAKE_MATCH_1}, the project's version ${PROJECT_VERSION}; "
                      "add a <release> for ${PROJECT_VERSION}")
endif()
execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2} OUTPUT_VARIABLE TRELLIN_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Debian's changelog, compressed as policy wants it (gzip -9, no name or time).
set(_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_changelog} @ONLY)
add_custom_command(OUTPUT ${_changelog}.gz
  COMMAND gzip -9nkf ${_changelog}
  DEPENDS ${_changelog}
  COMMENT "Compressing the package's changelog")
add_custom_target(trellin_changelog ALL DEPENDS ${_changelog}.gz)

set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/trellin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_changelog}.gz DESTINATION ${_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trellin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TRELLIN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control Sonos speakers from the tray")
# Lines as the control file holds them (at most 80 columns).
set(CPACK_PACKAGE_DESCRIPTION
"Trellin lives in the panel as one small icon. From there you pick a group or
speaker of your Sonos household on the local network, play and pause it, set,
step or mute its volume (also by scrolling over the icon), start one of your
Sonos favorites, and use the keyboard's media keys for it.

It needs a panel that shows StatusNotifierItems: KDE, Xfce, GNOME with the
AppIndicator extension, waybar and others.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TRELLIN_WEBSITE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRELLIN_WEBSITE_URL})
endif()
# cpack packages the build as it is, as `cmake --install` does: it never
# starts a build of its own (from a test, that would be the whole project).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
# Nothing but the binary package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
