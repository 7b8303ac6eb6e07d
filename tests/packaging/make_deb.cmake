# Makes the Debian packages of a build once for all the tests that read it (the ctest fixture
# deb_package): cpack brings the build up to date, installs it for the prefix /usr and packs it.
#
#   cmake -DBUILD=<build folder> -DCPACK=<cpack> -P make_deb.cmake
#
# Afterwards BUILD/test-deb holds the viewer's .deb and, in a build with the GIMP plug-in, the
# plug-in's (tests/packaging/deb_package.py finds them).
set(out "${BUILD}/test-deb")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${out}" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE result)
file(GLOB debs "${out}/*.deb")
file(GLOB viewer "${out}/quorvex-tilviewer_*.deb")
if(NOT result EQUAL 0 OR NOT viewer)
    message(FATAL_ERROR "cpack ended with ${result} and made no viewer package: ${debs}")
endif()
message(STATUS "made ${debs}")
