# The writer of the fuzz targets' seed files (fuzz/make_seeds.cpp), one target for all that use
# it: the fuzz runs start from the seeds, and the plugins' and the Python package's hostile-file
# tests read every one. Included by each of them; the target is made by the first.
if(NOT TARGET make_fuzz_seeds)
    add_executable(make_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/make_seeds.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/support/png_bytes.cpp)
    target_include_directories(make_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(make_fuzz_seeds PRIVATE quorvex_til PNG::PNG)
    # In one place whichever folder made it: build/fuzz/make_fuzz_seeds.
    set_target_properties(make_fuzz_seeds PROPERTIES AUTOMOC OFF
                          RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
