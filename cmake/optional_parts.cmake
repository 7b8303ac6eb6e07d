# Optional parts: a part whose toolkit is not installed is skipped, and the configure step says so
# and which Debian package brings it. With QUORVEX_REQUIRE_ALL (make test, and so CI) a part that
# would be skipped fails the configuration instead, so a missing install step cannot pass unseen.
option(QUORVEX_REQUIRE_ALL "Fail the configuration when an optional part would be skipped" OFF)

# quorvex_optional_part(<what> <found> <debian-package> [<detail>...])
#   <found>: the name of a variable (GDK_PIXBUF_FOUND) or a quoted value ("${x}"); true builds it.
#   <debian-package>: what to install when it is missing (several: "python3-dev pybind11-dev").
#   <detail>: appended to the "built" line (where the part is installed, say).
# Every part is also recorded, with its packages, in <build>/optional_parts.txt, which the test
# optional_parts checks against scripts/install-deps.sh.
function(quorvex_optional_part what found package)
    if(${found})
        set(state built)
        set(line "${what}: built")
        if(ARGN)
            list(JOIN ARGN " " detail)
            string(APPEND line ", ${detail}")
        endif()
        message(STATUS "${line}")
    elseif(QUORVEX_REQUIRE_ALL)
        message(FATAL_ERROR "${what}: not found (install ${package}); QUORVEX_REQUIRE_ALL is on, "
                            "so every optional part must be built")
    else()
        set(state skipped)
        message(STATUS "${what}: skipped (not found; install ${package})")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUORVEX_OPTIONAL_PARTS "${what}\t${package}\t${state}")
endfunction()

function(quorvex_write_optional_parts)
    get_property(parts GLOBAL PROPERTY QUORVEX_OPTIONAL_PARTS)
    list(JOIN parts "\n" text)
    file(WRITE ${CMAKE_BINARY_DIR}/optional_parts.txt "${text}\n")
endfunction()
if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorvex_write_optional_parts)
