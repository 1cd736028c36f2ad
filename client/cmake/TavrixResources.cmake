# The client's resource bundles, generated from the tree at configure time so
# that no file list is kept by hand:
#   client/qml/**    -> qrc:/gui/qml/...     (bundle "qml")
#   client/images/** -> qrc:/gui/images/...  (bundle "images")
#   client/icons/**  -> qrc:/icons/...       (bundle "images")
# Scripts and notes that live next to the resources stay out of the bundles.

set(TAVRIX_UI_RESOURCE_EXTENSIONS
    qml js qmldir svg png jpg ico icns obj mtl)

# _tavrix_ui_collect(<out> <out_files> <folder> <prefix>): <file alias=...>
# lines of every resource file below <folder>, aliased under <prefix>, and the
# list of those files.
function(_tavrix_ui_collect out out_files folder prefix)
    set(_patterns "")
    foreach(ext IN LISTS TAVRIX_UI_RESOURCE_EXTENSIONS)
        list(APPEND _patterns "${folder}/*.${ext}")
    endforeach()
    list(APPEND _patterns "${folder}/qmldir" "${folder}/*/qmldir")
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${_patterns})
    list(REMOVE_DUPLICATES _files)
    list(SORT _files)
    set(_lines "")
    foreach(f IN LISTS _files)
        file(RELATIVE_PATH _rel "${folder}" "${f}")
        # File names may hold "&" ("Globe & axis combine_1.png"): escape for XML.
        string(REPLACE "&" "&amp;" _rel "${_rel}")
        string(REPLACE "&" "&amp;" f "${f}")
        string(APPEND _lines "    <file alias=\"${prefix}${_rel}\">${f}</file>\n")
    endforeach()
    set(${out} "${_lines}" PARENT_SCOPE)
    set(${out_files} "${_files}" PARENT_SCOPE)
endfunction()

# _tavrix_ui_write_qrc(<path> <content>): rewrites the file only when its
# content changes, so a reconfigure does not rebuild the bundles.
function(_tavrix_ui_write_qrc path content)
    set(_text "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${content}</qresource>\n</RCC>\n")
    if(EXISTS "${path}")
        file(READ "${path}" _old)
        if(_old STREQUAL _text)
            return()
        endif()
    endif()
    file(WRITE "${path}" "${_text}")
endfunction()

# tavrix_ui_add_resources(<target>): an object library holding both bundles.
# Linking it registers them before main runs (static initialisers of objects
# that are always linked); Q_INIT_RESOURCE(qml) / Q_INIT_RESOURCE(images)
# register them again harmlessly.
function(tavrix_ui_add_resources target)
    set(_client "${CMAKE_CURRENT_SOURCE_DIR}")
    _tavrix_ui_collect(_qml _qml_files "${_client}/qml" "gui/qml/")
    _tavrix_ui_collect(_images _images_files "${_client}/images" "gui/images/")
    _tavrix_ui_collect(_icons _icons_files "${_client}/icons" "icons/")
    list(APPEND _images_files ${_icons_files})

    set(_dir "${CMAKE_CURRENT_BINARY_DIR}/resources")
    file(MAKE_DIRECTORY "${_dir}")
    _tavrix_ui_write_qrc("${_dir}/qml.qrc" "${_qml}")
    _tavrix_ui_write_qrc("${_dir}/images.qrc" "${_images}${_icons}")

    # rcc is run directly: qt5_add_resources reads the .qrc back as a CMake
    # list and breaks on the ";" of an escaped "&" in a file name.
    set(_rcc "")
    foreach(_bundle qml images)
        set(_out "${_dir}/qrc_${_bundle}.cpp")
        add_custom_command(OUTPUT "${_out}"
            COMMAND Qt5::rcc --format-version 2 --name ${_bundle} --output "${_out}" "${_dir}/${_bundle}.qrc"
            DEPENDS "${_dir}/${_bundle}.qrc" ${_${_bundle}_files}
            COMMENT "Compiling the ${_bundle} resource bundle"
            VERBATIM)
        list(APPEND _rcc "${_out}")
    endforeach()
    add_library(${target} OBJECT ${_rcc})
    # Each generated source keeps file-local tables under the same names.
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${target} PUBLIC Qt5::Core)
endfunction()
