# Debian's hardening flags (stack protector, _FORTIFY_SOURCE, full RELRO with BIND_NOW, PIE)
# for optimised builds outside the package build, which gets the same flags from
# dpkg-buildpackage itself. Not for Debug builds (_FORTIFY_SOURCE needs optimisation)
# nor the sanitizer presets.
if(NOT KEYLUME_DPKG_BUILDFLAGS)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "KEYLUME_DPKG_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
endif()
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags_${kind}
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# In front of the configuration's own flags, so the build type still picks the optimisation.
string(PREPEND CMAKE_CXX_FLAGS "${flags_CPPFLAGS} ${flags_CXXFLAGS} ")
string(PREPEND CMAKE_EXE_LINKER_FLAGS "${flags_LDFLAGS} ")
