# Run as `cmake -DSOURCE_DIR=... -DFOLDERS_FILE=... -P check_codec_includes.cmake`: fails when a
# file of the codec (til/) includes a file of any other of the project's source folders (the
# build's one list of them, FOLDERS_FILE) or anything of Qt. The codec builds on the C++ standard
# library alone.
file(STRINGS ${FOLDERS_FILE} folders)
list(REMOVE_ITEM folders til)
list(JOIN folders "|" others)
file(GLOB files ${SOURCE_DIR}/til/*.h ${SOURCE_DIR}/til/*.cpp)
set(crossings "")
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        if(line MATCHES "[\"<](${others})/" OR line MATCHES "<Q[A-Za-z]*(/|>)")
            file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
            list(APPEND crossings "${name}: ${line}")
        endif()
    endforeach()
endforeach()
if(crossings)
    list(JOIN crossings "\n  " text)
    message(FATAL_ERROR "The codec includes code outside it:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} codec files include the standard library and the codec only")
