# Checks of the layer boundaries.

# The link libraries of `target`, all the way down, in `out`.
function(_quorvex_link_closure target out)
    set(seen "")
    set(todo ${target})
    while(todo)
        list(POP_FRONT todo current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(links ${current} LINK_LIBRARIES)
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            # Private dependencies of static libraries are written $<LINK_ONLY:name>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link AND NOT link MATCHES "-NOTFOUND$")
                list(APPEND todo ${link})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when `target` links, directly or through another library, any of the
# libraries named after it. Targets that are not part of this build are skipped.
function(quorvex_forbid_links target)
    if(NOT TARGET ${target})
        return()
    endif()
    _quorvex_link_closure(${target} closure)
    foreach(forbidden IN LISTS ARGN)
        if(forbidden IN_LIST closure)
            message(FATAL_ERROR "${target} must not link ${forbidden} (links: ${closure})")
        endif()
    endforeach()
endfunction()
