# `cmake --install`, which the Debian package (debian/, `make package`) builds on.
#
# The installed layout, below the prefix (/usr for the package):
#   lib/keylume/            the program folder: keylume, keylumectl and the driver package of
#                           this architecture (driver/x64 or driver/x86: devcon and its .inf
#                           files); uires links to share/keylume/uires
#   share/keylume/uires/    the UI resource package
#   bin/keylume, bin/keylumectl   links into the program folder
#   libexec/keylume/        the two driver daemons
#   KEYLUME_SYSTEMD_UNIT_DIR, KEYLUME_UDEV_RULES_DIR, lib/modules-load.d/
#                           the daemons' units, udev rules and modules, from driver/system (the
#                           same templates that devcon fills in for a build-folder program)
#   <sysconfdir>/keylume/config.xml   the system-wide config.xml: the filter daemon's, and the
#                           front ends' when KEYLUME_SYSTEM_CONFIG_FOLDER names that folder
#                           (otherwise the program folder keeps a copy of its own)
#   share/applications/, share/icons/hicolor/, share/metainfo/, share/man/,
#   share/bash-completion/completions/
#                           the desktop entry, icons, AppStream metadata, manuals and completion
include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: that is lib/<triplet> on Debian, and the program is not a library.
set(KEYLUME_INSTALL_PROGRAM_DIR lib/keylume)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KEYLUME_INSTALL_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/keylume)
set(KEYLUME_SYSTEM_FILES ${CMAKE_SOURCE_DIR}/driver/system)
set(KEYLUME_GENERATED ${CMAKE_BINARY_DIR}/install-files)
# Debian bookworm keeps units and rules below /lib: the package build names those folders.
set(KEYLUME_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the daemons' systemd units go (relative: below the prefix)")
set(KEYLUME_SYSTEMD_USER_UNIT_DIR lib/systemd/user CACHE STRING
    "Where the user unit that starts the program as the keyboard arrives goes")
set(KEYLUME_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Where the udev rules go (relative: below the prefix)")

# The program folder.
set(front_ends keylumectl)
if(TARGET keylume)
  list(PREPEND front_ends keylume)
endif()
install(TARGETS ${front_ends} RUNTIME DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR})
if(NOT KEYLUME_SYSTEM_CONFIG_FOLDER)
  install(FILES ${CMAKE_SOURCE_DIR}/config.xml DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR})
endif()
# The resource package is the same on every architecture; the program folder names it by a link.
set(KEYLUME_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/keylume)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/uires/ DESTINATION ${KEYLUME_INSTALL_DATA_DIR}/uires)
file(RELATIVE_PATH uires_target ${CMAKE_INSTALL_PREFIX}/${KEYLUME_INSTALL_PROGRAM_DIR}
     ${CMAKE_INSTALL_PREFIX}/${KEYLUME_INSTALL_DATA_DIR}/uires)
file(MAKE_DIRECTORY ${KEYLUME_GENERATED}/program)
file(CREATE_LINK ${uires_target} ${KEYLUME_GENERATED}/program/uires SYMBOLIC)
install(FILES ${KEYLUME_GENERATED}/program/uires DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR})
# Only the driver package that this build's program folder uses (driverFolder): devcon and its
# .inf files. The daemons' templates are filled in below.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(driver_arch x64)
else()
  set(driver_arch x86)
endif()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/driver/${driver_arch}/devcon
        DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR}/driver/${driver_arch})
install(FILES ${CMAKE_SOURCE_DIR}/driver/${driver_arch}/vhidev.inf
              ${CMAKE_SOURCE_DIR}/driver/${driver_arch}/vhidflt.inf
        DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR}/driver/${driver_arch})

# The front ends on the PATH: relative links, so a staged or relocated tree stays whole.
file(MAKE_DIRECTORY ${KEYLUME_GENERATED}/bin)
foreach(exe ${front_ends})
  file(RELATIVE_PATH target ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${KEYLUME_INSTALL_PROGRAM_DIR}/${exe})
  file(CREATE_LINK ${target} ${KEYLUME_GENERATED}/bin/${exe} SYMBOLIC)
  install(FILES ${KEYLUME_GENERATED}/bin/${exe} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The daemons and what the system needs to run them.
install(TARGETS keylume-vhidev keylume-vhidflt RUNTIME DESTINATION ${KEYLUME_INSTALL_LIBEXEC_DIR})
set(LIBEXECDIR ${CMAKE_INSTALL_PREFIX}/${KEYLUME_INSTALL_LIBEXEC_DIR})
set(SYSCONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR})
foreach(unit keylume-vhidev keylume-vhidflt)
  configure_file(${KEYLUME_SYSTEM_FILES}/${unit}.service.in ${KEYLUME_GENERATED}/${unit}.service
                 @ONLY)
  install(FILES ${KEYLUME_GENERATED}/${unit}.service DESTINATION ${KEYLUME_SYSTEMD_UNIT_DIR})
endforeach()
set(BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${KEYLUME_SYSTEM_FILES}/keylume-arrival.service.in
               ${KEYLUME_GENERATED}/keylume-arrival.service @ONLY)
install(FILES ${KEYLUME_GENERATED}/keylume-arrival.service
        DESTINATION ${KEYLUME_SYSTEMD_USER_UNIT_DIR})

# The udev rules: the keyboard line once for each keyboard that the driver package names.
file(STRINGS ${CMAKE_SOURCE_DIR}/driver/x64/vhidflt.inf keyboard_lines
     REGEX "^[ \t]*keyboard[ \t]*=")
set(keyboards)
foreach(line ${keyboard_lines})
  string(REGEX REPLACE "^[ \t]*keyboard[ \t]*=" "" line "${line}")
  string(REGEX MATCHALL "[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]:[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]"
         found "${line}")
  list(APPEND keyboards ${found})
endforeach()
# The command interface that config.xml names (hexadecimal; none reads as 0, as the program reads
# it), in the two lower-case digits that udev's usb_id gives.
file(STRINGS ${CMAKE_SOURCE_DIR}/config.xml usb_lines REGEX "<usb[ \t]")
set(keyboard_interface 0)
if(usb_lines MATCHES "interface=\"([0-9a-fA-F][0-9a-fA-F]?)\"")
  set(keyboard_interface ${CMAKE_MATCH_1})
endif()
math(EXPR keyboard_interface "0x${keyboard_interface}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" keyboard_interface "${keyboard_interface}")
string(TOLOWER "${keyboard_interface}" keyboard_interface)
if(keyboard_interface MATCHES "^.$")
  set(keyboard_interface "0${keyboard_interface}")
endif()
file(STRINGS ${KEYLUME_SYSTEM_FILES}/70-keylume.rules.in rule_lines)
set(rules "")
foreach(line IN LISTS rule_lines)
  string(REPLACE "@KEYBOARD_INTERFACE@" "${keyboard_interface}" line "${line}")
  if(line MATCHES "@KEYBOARD_VENDOR@")
    foreach(k ${keyboards})
      string(TOLOWER "${k}" k)
      string(REPLACE ":" ";" ids "${k}")
      list(GET ids 0 vendor)
      list(GET ids 1 product)
      string(REPLACE "@KEYBOARD_VENDOR@" "${vendor}" one "${line}")
      string(REPLACE "@KEYBOARD_PRODUCT@" "${product}" one "${one}")
      string(APPEND rules "${one}\n")
    endforeach()
  else()
    string(APPEND rules "${line}\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${KEYLUME_GENERATED}/70-keylume.rules CONTENT "${rules}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/driver/x64/vhidflt.inf ${KEYLUME_SYSTEM_FILES}/70-keylume.rules.in
             ${CMAKE_SOURCE_DIR}/config.xml)
install(FILES ${KEYLUME_GENERATED}/70-keylume.rules DESTINATION ${KEYLUME_UDEV_RULES_DIR})
install(FILES ${KEYLUME_SYSTEM_FILES}/modules-load.conf DESTINATION lib/modules-load.d
        RENAME keylume.conf)
install(FILES ${CMAKE_SOURCE_DIR}/config.xml DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/keylume)

# Desktop integration: the menu entry, its icons and what software centres list.
set(desktop ${CMAKE_SOURCE_DIR}/data/desktop)
install(FILES ${desktop}/keylume.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# GNOME Shell's focus extension, made in both formats from one reporter: 43 (GNOME Shell 43 and
# 44 take scripts) and 45 (45 and later take modules). The package installs the one its Shell
# takes; the tests run the one the Shell here takes.
set(KEYLUME_GNOME_SHELL_EXTENSION "45" CACHE STRING "GNOME Shell extension format: 43 or 45")
set(KEYLUME_GNOME_EXTENSIONS ${KEYLUME_GENERATED}/gnome-shell)
set(gnome_source ${CMAKE_SOURCE_DIR}/data/gnome-shell)
file(READ ${gnome_source}/FocusReporter.js gnome_reporter)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gnome_source}/FocusReporter.js)
foreach(format 43 45)
  file(READ ${gnome_source}/${format}/prologue.js gnome_prologue)
  file(READ ${gnome_source}/${format}/epilogue.js gnome_epilogue)
  file(CONFIGURE OUTPUT ${KEYLUME_GNOME_EXTENSIONS}/${format}/extension.js
       CONTENT "${gnome_prologue}${gnome_reporter}${gnome_epilogue}" @ONLY)
  configure_file(${gnome_source}/${format}/metadata.json
                 ${KEYLUME_GNOME_EXTENSIONS}/${format}/metadata.json COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${gnome_source}/${format}/prologue.js ${gnome_source}/${format}/epilogue.js)
endforeach()
install(DIRECTORY ${KEYLUME_GNOME_EXTENSIONS}/${KEYLUME_GNOME_SHELL_EXTENSION}/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/keylume-focus@keylume.invalid)
install(DIRECTORY ${desktop}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${desktop}/invalid.keylume.keylume.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manuals and shell completion.
install(FILES ${CMAKE_SOURCE_DIR}/data/man/keylume.1 ${CMAKE_SOURCE_DIR}/data/man/keylumectl.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/man/keylume-vhidflt.8
              ${CMAKE_SOURCE_DIR}/data/man/keylume-vhidev.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_SOURCE_DIR}/data/completion/keylumectl
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
