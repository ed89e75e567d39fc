# The Debian package: `make package` -> build/release/keylume_<version>_<arch>.deb. Configure
# with CMAKE_INSTALL_PREFIX=/usr (the Makefile does), so the units name /usr/libexec/keylume.
set(deb ${CMAKE_SOURCE_DIR}/packaging/deb)
set(deb_generated ${CMAKE_BINARY_DIR}/deb-files)
file(MAKE_DIRECTORY ${deb_generated})

# What Debian asks of every package's documentation folder.
execute_process(COMMAND gzip -9nc ${deb}/changelog OUTPUT_FILE ${deb_generated}/changelog.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${deb}/changelog)
install(FILES ${deb}/copyright ${deb_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/keylume)

# Files below /etc are the administrator's to change: dpkg keeps their changes on upgrades.
set(conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/keylume/config.xml\n")
if(EXISTS ${CMAKE_SOURCE_DIR}/data/desktop/keylume-autostart.desktop)
  string(APPEND conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/keylume.desktop\n")
endif()
file(WRITE ${deb_generated}/conffiles "${conffiles}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keylume)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Keylume developers <keylume@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for a USB RGB gaming keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Keylume sets the keyboard's main and side lighting and re-binds its keys\n"
    "in software: to another key, a media key, a key combination or a recorded\n"
    "macro in one of seven play modes. It records and edits macros, shows the\n"
    "firmware version and restores the factory settings.\n"
    "The package holds the window program, the keylumectl command-line front\n"
    "end, and the two small daemons that stand for the keyboard filter and the\n"
    "virtual keyboard, with their systemd units and udev rules.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd, udev, kmod")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${deb}/postinst ${deb}/prerm ${deb}/postrm ${deb_generated}/conffiles)
include(CPack)
