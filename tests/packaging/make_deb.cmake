# Makes the Debian package of a build once for all the tests that read it (the ctest fixture
# deb_package): cpack brings the build up to date, installs it for the prefix /usr and packs it.
#
#   cmake -DBUILD=<build folder> -DCPACK=<cpack> -P make_deb.cmake
#
# Afterwards BUILD/test-deb holds that one .deb (tests/packaging/deb_package.py finds it).
set(out "${BUILD}/test-deb")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${out}" --config "${BUILD}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE result)
file(GLOB debs "${out}/*.deb")
list(LENGTH debs count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack ended with ${result} and made ${count} packages: ${debs}")
endif()
message(STATUS "made ${debs}")
