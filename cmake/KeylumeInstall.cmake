# `cmake --install` and the Debian package (`make package`, CPack).
#
# The installed layout, below the prefix (/usr for the package):
#   lib/keylume/            the program folder, as the build's bin/: keylume, keylumectl,
#                           config.xml, uires/, driver/
#   bin/keylume, bin/keylumectl   links into the program folder
#   libexec/keylume/        the two driver daemons
#   lib/systemd/system/, lib/udev/rules.d/, lib/modules-load.d/
#                           their units, udev rules and modules, from driver/system (the same
#                           files that devcon installs for a build-folder program)
#   <sysconfdir>/keylume/config.xml   the filter daemon's copy of config.xml (a conffile)
#   share/applications/, share/icons/hicolor/, <sysconfdir>/xdg/autostart/
#                           the desktop entry, icons and autostart entry, when data/desktop has
#                           them: keylume.desktop, icons/<size>/apps/keylume.(png|svg) and
#                           keylume-autostart.desktop
include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: that is lib/<triplet> on Debian, and the program is not a library.
set(KEYLUME_INSTALL_PROGRAM_DIR lib/keylume)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KEYLUME_INSTALL_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/keylume)
set(KEYLUME_SYSTEM_FILES ${CMAKE_SOURCE_DIR}/driver/system)
set(KEYLUME_GENERATED ${CMAKE_BINARY_DIR}/install-files)

# The program folder.
set(front_ends keylumectl)
if(TARGET keylume)
  list(PREPEND front_ends keylume)
endif()
install(TARGETS ${front_ends} RUNTIME DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/config.xml DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/uires/ DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR}/uires)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/driver/ DESTINATION ${KEYLUME_INSTALL_PROGRAM_DIR}/driver
        USE_SOURCE_PERMISSIONS)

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
  install(FILES ${KEYLUME_GENERATED}/${unit}.service DESTINATION lib/systemd/system)
endforeach()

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
file(STRINGS ${KEYLUME_SYSTEM_FILES}/70-keylume.rules.in rule_lines)
set(rules "")
foreach(line IN LISTS rule_lines)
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
             ${CMAKE_SOURCE_DIR}/driver/x64/vhidflt.inf ${KEYLUME_SYSTEM_FILES}/70-keylume.rules.in)
install(FILES ${KEYLUME_GENERATED}/70-keylume.rules DESTINATION lib/udev/rules.d)
install(FILES ${KEYLUME_SYSTEM_FILES}/modules-load.conf DESTINATION lib/modules-load.d
        RENAME keylume.conf)
install(FILES ${CMAKE_SOURCE_DIR}/config.xml DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/keylume)

# Desktop integration, once data/desktop holds it.
set(desktop ${CMAKE_SOURCE_DIR}/data/desktop)
if(EXISTS ${desktop}/keylume.desktop)
  install(FILES ${desktop}/keylume.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(IS_DIRECTORY ${desktop}/icons)
  install(DIRECTORY ${desktop}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
if(EXISTS ${desktop}/keylume-autostart.desktop)
  install(FILES ${desktop}/keylume-autostart.desktop
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart RENAME keylume.desktop)
endif()

include(cmake/KeylumePackage.cmake)
