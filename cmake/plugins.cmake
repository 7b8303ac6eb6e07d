# The format plugins through which other programs read .til pictures: a GdkPixbuf loader (GTK
# programs, the GTK file chooser, gdk-pixbuf-thumbnailer) and a Qt image-format plugin built for
# Qt 6 and for Qt 5 from one source (QImageReader: Qt programs, KDE's thumbnails). Each is a thin
# adapter over the codec, in plugins/. A toolkit that is not found is skipped, and the build says
# so. Each plugin is installed where its toolkit looks for plugins on Debian, below the install
# prefix.
option(QUORVEX_PLUGINS "Build the GdkPixbuf loader and the Qt image-format plugins" ON)
if(NOT QUORVEX_PLUGINS)
    return()
endif()

include(GNUInstallDirs)
find_package(PkgConfig QUIET)

# A toolkit's plugin folder as the toolkit reports it, made relative to the toolkit's own prefix,
# so that it lands below CMAKE_INSTALL_PREFIX (/usr for the package: exactly the toolkit's folder).
function(quorvex_relative_to_prefix out folder prefix)
    cmake_path(IS_PREFIX prefix "${folder}" NORMALIZE inside)
    if(inside)
        cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${prefix}" OUTPUT_VARIABLE folder)
    endif()
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The plugins are shared objects loaded into other programs: the code they take from the project's
# libraries (the codec and the writers' picture source, nothing of the viewer) must be
# position-independent, and none of it is exported (the host may hold another copy of the same
# names).
set_property(TARGET quorvex_til quorvex_output quorvex_export PROPERTY POSITION_INDEPENDENT_CODE ON)
add_library(quorvex_plugin_common STATIC plugins/common/til_signature.cpp
                                         plugins/common/plugin_picture.cpp)
target_link_libraries(quorvex_plugin_common PUBLIC quorvex_til quorvex_export)
set_target_properties(quorvex_plugin_common PROPERTIES POSITION_INDEPENDENT_CODE ON
                                                       CXX_VISIBILITY_PRESET hidden)

function(quorvex_plugin_target target)
    set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PRIVATE quorvex_plugin_common)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    # Every symbol is resolved when the plugin is linked, not when a host loads it. (A sanitizer
    # build takes its runtime from the program that loads the plugin.)
    if(NOT (QUORVEX_SANITIZE OR QUORVEX_FUZZ))
        target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
endfunction()

# GdkPixbuf.
if(PkgConfig_FOUND)
    pkg_check_modules(GDK_PIXBUF QUIET IMPORTED_TARGET gdk-pixbuf-2.0)
endif()
if(GDK_PIXBUF_FOUND)
    add_library(pixbufloader_til MODULE plugins/gdk-pixbuf/io_til.cpp)
    set_target_properties(pixbufloader_til PROPERTIES OUTPUT_NAME libpixbufloader-til
                          LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins/gdk-pixbuf)
    target_link_libraries(pixbufloader_til PRIVATE PkgConfig::GDK_PIXBUF)
    quorvex_plugin_target(pixbufloader_til)
    pkg_get_variable(QUORVEX_GDK_PIXBUF_MODULEDIR gdk-pixbuf-2.0 gdk_pixbuf_moduledir)
    pkg_get_variable(QUORVEX_GDK_PIXBUF_PREFIX gdk-pixbuf-2.0 prefix)
    pkg_get_variable(QUORVEX_GDK_PIXBUF_QUERY_LOADERS gdk-pixbuf-2.0 gdk_pixbuf_query_loaders)
    quorvex_relative_to_prefix(QUORVEX_GDK_PIXBUF_LOADER_DIR "${QUORVEX_GDK_PIXBUF_MODULEDIR}"
                               "${QUORVEX_GDK_PIXBUF_PREFIX}")
    # Debian's libgdk-pixbuf-2.0-0 watches this folder with a dpkg trigger and writes its loader
    # cache again whenever a package puts a loader there: the package needs no script of its own.
    install(TARGETS pixbufloader_til LIBRARY DESTINATION ${QUORVEX_GDK_PIXBUF_LOADER_DIR})
endif()
quorvex_optional_part("GdkPixbuf loader of .til pictures" GDK_PIXBUF_FOUND libgdk-pixbuf-2.0-dev
                      "installed into ${QUORVEX_GDK_PIXBUF_LOADER_DIR}")

# The Qt image-format plugin, once for each Qt major version found. Both builds take the same
# source; each has its own folder, since the two plugins share one file name.
function(quorvex_qt_plugin major gui_target plugins_dir)
    set(target qtimageformat_til_qt${major})
    add_library(${target} MODULE plugins/qt/til_image_plugin.cpp plugins/qt/til_image_handler.cpp
                                 plugins/qt/til_image_handler.h)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME libquorvex-til AUTOMOC ON
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins/qt${major}/imageformats)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${gui_target})
    quorvex_plugin_target(${target})
    install(TARGETS ${target} LIBRARY DESTINATION ${plugins_dir}/imageformats)
endfunction()


find_package(Qt6 QUIET COMPONENTS Gui)
if(Qt6Gui_FOUND)
    # QT6_INSTALL_PLUGINS is relative to Qt's prefix already (lib/<multiarch>/qt6/plugins).
    quorvex_qt_plugin(6 Qt6::Gui ${QT6_INSTALL_PLUGINS})
endif()
quorvex_optional_part("Qt 6 image-format plugin of .til pictures" Qt6Gui_FOUND qt6-base-dev
                      "installed into ${QT6_INSTALL_PLUGINS}/imageformats")

find_package(Qt5 QUIET COMPONENTS Gui)
if(Qt5Gui_FOUND)
    # Qt 5 tells its plugin folder through qmake only, as an absolute path.
    get_target_property(QUORVEX_QT5_QMAKE Qt5::qmake IMPORTED_LOCATION)
    execute_process(COMMAND ${QUORVEX_QT5_QMAKE} -query QT_INSTALL_PLUGINS
                    OUTPUT_VARIABLE QUORVEX_QT5_PLUGINS OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${QUORVEX_QT5_QMAKE} -query QT_INSTALL_PREFIX
                    OUTPUT_VARIABLE QUORVEX_QT5_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE)
    quorvex_relative_to_prefix(QUORVEX_QT5_PLUGINS "${QUORVEX_QT5_PLUGINS}"
                               "${QUORVEX_QT5_PREFIX}")
    quorvex_qt_plugin(5 Qt5::Gui ${QUORVEX_QT5_PLUGINS})
endif()
quorvex_optional_part("Qt 5 image-format plugin of .til pictures" Qt5Gui_FOUND qtbase5-dev
                      "installed into ${QUORVEX_QT5_PLUGINS}/imageformats")
