# Run as `cmake -DPROGRAM=... -DFORBIDDEN=regex -DREQUIRED=name -DHOLDS=text -P check_symbols.cmake`:
# fails when the program defines a symbol that FORBIDDEN matches (its demangled name, as
# `nm -C --defined-only` prints it), naming up to ten of them as code that the program must not
# hold: HOLDS. REQUIRED is a symbol the program must define, so that the check cannot pass by
# looking at the wrong program. ENVIRONMENT (optional) lists the only QUORVEX_* environment variables
# the program may name (a user's choices); any other QUORVEX_* string in it names a variable that
# exists for the tests.
execute_process(COMMAND nm -C --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" found "${symbols}")
if(found)
    list(SUBLIST found 0 10 some)
    list(JOIN some "\n  " text)
    message(FATAL_ERROR "${PROGRAM} holds ${HOLDS}:\n  ${text}")
endif()
string(FIND "${symbols}" "${REQUIRED}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} defines no ${REQUIRED}: the check looks at the wrong program")
endif()
if(DEFINED ENVIRONMENT)
    file(STRINGS ${PROGRAM} lines REGEX "QUORVEX_[A-Z0-9_]+")
    set(named "")
    foreach(line IN LISTS lines)
        string(REGEX MATCHALL "QUORVEX_[A-Z0-9_]+" names "${line}")
        list(APPEND named ${names})
    endforeach()
    list(REMOVE_DUPLICATES named)
    string(REPLACE "|" ";" allowed "${ENVIRONMENT}")
    list(REMOVE_ITEM named ${allowed})
    if(named)
        list(JOIN named ", " text)
        message(FATAL_ERROR "${PROGRAM} names environment variables beyond ${ENVIRONMENT}: ${text}")
    endif()
endif()
message(STATUS "${PROGRAM} holds no ${HOLDS}")
