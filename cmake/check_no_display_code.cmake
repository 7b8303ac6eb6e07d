# Run as `cmake -DPROGRAM=... -P check_no_display_code.cmake`: fails when the program holds code of
# the display, the software display objects, the window platform or the viewer's dialogs. tilconv
# is the codec and the writers only.
execute_process(COMMAND nm -C --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL
       "[^\n]*(CreateImageSurface|ReleaseImageSurface|ShowDisplayMessage|PresentFrame|ddraw::|win::|CViewerDialog|TilSurfaceSink)[^\n]*"
       found "${symbols}")
if(found)
    list(SUBLIST found 0 10 some)
    list(JOIN some "\n  " text)
    message(FATAL_ERROR "${PROGRAM} holds display or window code:\n  ${text}")
endif()
string(REGEX MATCH "DecodeRowsSplPalette" decoder "${symbols}")
if(NOT decoder)
    message(FATAL_ERROR "${PROGRAM} holds no decoder: the check looks at the wrong program")
endif()
message(STATUS "${PROGRAM} holds the codec and no display or window code")
