# Debian's hardening flags for the compiler and the linker, as dpkg-buildflags gives them with
# every hardening feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all). The optimisation level and
# debug information are left to the build type; a machine without dpkg-buildflags builds without.

find_program(QUORVEX_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUORVEX_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: Release build without Debian's hardening flags")
    return()
endif()

function(quorvex_buildflags name out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${QUORVEX_DPKG_BUILDFLAGS} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # -O2 and -g are the build type's to choose; everything else is hardening or reproducibility.
    list(FILTER flags EXCLUDE REGEX "^-O[0-9sgz]?$|^-g[0-9]?$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

quorvex_buildflags(CPPFLAGS QUORVEX_HARDENING_CPPFLAGS)
quorvex_buildflags(CXXFLAGS QUORVEX_HARDENING_CXXFLAGS)
quorvex_buildflags(LDFLAGS QUORVEX_HARDENING_LDFLAGS)
add_compile_options(${QUORVEX_HARDENING_CPPFLAGS} ${QUORVEX_HARDENING_CXXFLAGS})
add_link_options(${QUORVEX_HARDENING_LDFLAGS})
message(STATUS "Debian hardening flags: ${QUORVEX_HARDENING_CPPFLAGS} "
               "${QUORVEX_HARDENING_CXXFLAGS} ${QUORVEX_HARDENING_LDFLAGS}")
