# Every AUTOMOC target of the tree runs moc through moc_wrapper.sh (see there
# why). Called once, deferred to the end of the top-level folder, when all
# targets exist.
function(_korvanta_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _korvanta_collect_targets("${sub}" sub_targets)
        list(APPEND targets ${sub_targets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(korvanta_moc_without_system_headers)
    find_package(Qt5Core QUIET)
    if(NOT TARGET Qt5::moc)
        return()
    endif()
    get_target_property(KORVANTA_REAL_MOC Qt5::moc IMPORTED_LOCATION)
    set(wrapper "${PROJECT_BINARY_DIR}/korvanta_moc.sh")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/moc_wrapper.sh.in" "${wrapper}" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
    _korvanta_collect_targets("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
        endif()
    endforeach()
endfunction()
