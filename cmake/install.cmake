# Install rules and the Debian package of the viewer and the converter.
#
# `make install` (or `cmake --install build`) puts the programs, their manual pages and the desktop
# files (desktop entry, icons, MIME types, thumbnailer entry, AppStream metainfo) under
# CMAKE_INSTALL_PREFIX (/usr/local unless set), below DESTDIR when that is set. `cpack -G DEB`
# makes a Debian package of the same files for the prefix /usr; the desktop's caches (MIME
# database, desktop entries, icon theme) are refreshed by the triggers of the packages that own
# them, so the package needs no maintainer scripts.
#
# A build without Qt (a server that only converts) installs the converter with its manual page,
# the MIME types and the thumbnailer entry, which need no viewer; the viewer's files and the
# package come with Qt only.

include(GNUInstallDirs)

set(QUORVEX_APP_ID io.github.quorvex.tilviewer)
set(QUORVEX_DEB_PACKAGE quorvex-tilviewer)
set(QUORVEX_DEB_RELEASE 1)
set(QUORVEX_DEB_VERSION ${PROJECT_VERSION}-${QUORVEX_DEB_RELEASE})
set(QUORVEX_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(QUORVEX_DOC_DIR ${PROJECT_SOURCE_DIR}/doc)
set(QUORVEX_GENERATED ${PROJECT_BINARY_DIR}/install-files)

# The converter and what the desktop needs to type .til files and show their thumbnails.
install(TARGETS tilconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_DATA_DIR}/${QUORVEX_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME ${QUORVEX_APP_ID}.xml)
install(FILES ${QUORVEX_DATA_DIR}/tilviewer.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/thumbnailers)

# The icon theme's PNG files, rendered from the viewer's own icon by a small Qt-free tool.
set(QUORVEX_ICON_SIZES 16 32 48 64 128 256)
set(QUORVEX_ICON_FILES)
if(QUORVEX_WITH_QT)
    add_executable(render_icons tools/icons/render_icons.cpp)
    target_link_libraries(render_icons PRIVATE quorvex_viewer)
    foreach(size IN LISTS QUORVEX_ICON_SIZES)
        list(APPEND QUORVEX_ICON_FILES
             ${QUORVEX_GENERATED}/icons/${size}x${size}/apps/${QUORVEX_APP_ID}.png)
    endforeach()
    add_custom_command(
        OUTPUT ${QUORVEX_ICON_FILES}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEX_GENERATED}
        COMMAND render_icons ${QUORVEX_GENERATED}/icons ${QUORVEX_APP_ID}
        DEPENDS render_icons
        COMMENT "Rendering the icon theme's PNG files")
endif()

# Manual pages and the Debian changelog, with the version filled in, compressed as Debian wants
# them: gzip -9, no name or time stamp inside, so the same sources always give the same bytes.
find_program(QUORVEX_GZIP gzip REQUIRED)
configure_file(${QUORVEX_DATA_DIR}/debian/changelog.in ${QUORVEX_GENERATED}/changelog.Debian @ONLY)
set(QUORVEX_MAN_PAGES tilconv)
if(QUORVEX_WITH_QT)
    list(APPEND QUORVEX_MAN_PAGES tilviewer)
endif()
set(QUORVEX_UNCOMPRESSED_FILES ${QUORVEX_GENERATED}/changelog.Debian)
foreach(program IN LISTS QUORVEX_MAN_PAGES)
    configure_file(${QUORVEX_DOC_DIR}/${program}.1.in ${QUORVEX_GENERATED}/${program}.1 @ONLY)
    list(APPEND QUORVEX_UNCOMPRESSED_FILES ${QUORVEX_GENERATED}/${program}.1)
endforeach()
configure_file(${QUORVEX_DATA_DIR}/${QUORVEX_APP_ID}.metainfo.xml.in
               ${QUORVEX_GENERATED}/${QUORVEX_APP_ID}.metainfo.xml @ONLY)
set(QUORVEX_COMPRESSED_FILES)
foreach(source IN LISTS QUORVEX_UNCOMPRESSED_FILES)
    get_filename_component(name ${source} NAME)
    set(target ${QUORVEX_GENERATED}/${name}.gz)
    add_custom_command(
        OUTPUT ${target}
        COMMAND ${QUORVEX_GZIP} -9 -n -c ${source} > ${target}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND QUORVEX_COMPRESSED_FILES ${target})
endforeach()

add_custom_target(install_files ALL DEPENDS ${QUORVEX_ICON_FILES} ${QUORVEX_COMPRESSED_FILES})

install(FILES ${QUORVEX_GENERATED}/tilconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEX_DATA_DIR}/debian/copyright ${QUORVEX_GENERATED}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUORVEX_DEB_PACKAGE})
if(NOT QUORVEX_WITH_QT)
    return()
endif()

install(TARGETS tilviewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVEX_GENERATED}/tilviewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEX_DATA_DIR}/${QUORVEX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${QUORVEX_GENERATED}/${QUORVEX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size IN LISTS QUORVEX_ICON_SIZES)
    install(FILES ${QUORVEX_GENERATED}/icons/${size}x${size}/apps/${QUORVEX_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package. Its dependencies are the shared libraries the programs link (found by
# dpkg-shlibdeps), Qt's X11 platform plugin, which no library names, and the font the windows
# show their texts in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVEX_DEB_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvex til viewer developers")
set(CPACK_PACKAGE_CONTACT "The Quorvex til viewer developers <maintainers@quorvex.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVEX_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# xdg-open finds the .til type through `mimetype` where no desktop environment answers, and the
# desktop's own file dialogs reach Qt through its GTK and portal platform themes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libfile-mimeinfo-perl, qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and converter for Quorvex .til pictures")
# The lines of the long description stay under 80 columns, as Debian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "tilviewer shows the .til pictures of the game Quorvex, draws paletted
pictures with the game's palette files, reports each file's header and saves
what it shows as a TGA file.

tilconv converts many .til files at once into TGA or PNG files with exactly
the pixels the viewer shows, and gives file managers thumbnails of .til files.")
include(${CMAKE_CURRENT_LIST_DIR}/python_package.cmake)

# The GIMP plug-in is a package of its own, quorvex-til-gimp, so that installing the viewer never
# pulls in GIMP: the viewer's package suggests it, and it depends on GIMP 2.10 (GIMP 3 loads no
# GIMP 2 plug-in) and on the libraries it links (dpkg-shlibdeps). Each package has its own
# summary, so the one above is given to the viewer's alone.
if(TARGET file_til)
    install(FILES ${QUORVEX_DATA_DIR}/debian/copyright ${QUORVEX_GENERATED}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvex-til-gimp COMPONENT gimp)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL viewer gimp)
    set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME ${QUORVEX_DEB_PACKAGE})
    set(CPACK_DEBIAN_VIEWER_DESCRIPTION
        "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
    if(CPACK_DEBIAN_PACKAGE_SUGGESTS)
        string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS ", ")
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_SUGGESTS "quorvex-til-gimp")
    set(CPACK_DEBIAN_VIEWER_PACKAGE_SUGGESTS ${CPACK_DEBIAN_PACKAGE_SUGGESTS})
    set(CPACK_DEBIAN_GIMP_PACKAGE_NAME quorvex-til-gimp)
    set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "gimp (>= 2.10), gimp (<< 2.99)")
    set(CPACK_DEBIAN_GIMP_PACKAGE_RECOMMENDS "")
    set(CPACK_DEBIAN_GIMP_PACKAGE_SUGGESTS ${QUORVEX_DEB_PACKAGE})
    set(CPACK_DEBIAN_GIMP_PACKAGE_ENHANCES gimp)
    set(CPACK_DEBIAN_GIMP_DESCRIPTION "GIMP plug-in to open and export Quorvex .til pictures
This GIMP 2.10 plug-in opens the .til pictures of the game Quorvex:
paletted pictures and sprites as indexed images with the file's palette (a
sprite's uncovered cells transparent), 16-bit pictures as RGB images.

Exported back, an image keeps the kind, the palette and every unchanged row
of the file it was opened from, byte for byte.")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
include(CPack)
