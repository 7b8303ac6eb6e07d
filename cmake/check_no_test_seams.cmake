# Run as `cmake -DPROGRAM=... -P check_no_test_seams.cmake`: fails when the shipped viewer holds a
# test's switch or double: a process-wide fault switch of the software display (injected faults,
# losing every surface, a release hook), the scripted window platform or the tests' display probe.
# A test hands its faults to the display it creates (ddraw::DisplayProbe); the program makes its
# display without one and has nothing that could set one.
execute_process(COMMAND nm -C --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL
       "[^\n]*(InjectedFaults|LoseAllSurfaces|SetReleaseObserver|ReleaseObserver|ScriptedPlatform|FaultProbe|ddraw_test::|SetPlatform)[^\n]*"
       found "${symbols}")
if(found)
    list(SUBLIST found 0 10 some)
    list(JOIN some "\n  " text)
    message(FATAL_ERROR "${PROGRAM} holds a test seam or double:\n  ${text}")
endif()
string(REGEX MATCH "CViewerDialog" viewer "${symbols}")
if(NOT viewer)
    message(FATAL_ERROR "${PROGRAM} holds no viewer dialog: the check looks at the wrong program")
endif()
message(STATUS "${PROGRAM} holds no fault switch and no test double")
