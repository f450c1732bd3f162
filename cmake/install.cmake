# Where `cmake --install` and the Debian package put the programs, the desktop entry,
# the icons, the manual pages and the copyright; scripts/package.sh drives CPack.
include(GNUInstallDirs)

install(TARGETS veltrano-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The run finds its sorter beside itself or here, never on PATH.
if(TARGET veltrano-sort)
    install(TARGETS veltrano-sort RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/veltrano)
endif()

set(veltrano_man_pages veltrano-convert)
if(TARGET veltrano)
    install(TARGETS veltrano RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES data/veltrano.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES data/icons/veltrano.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size 16 32 48 64 128 256)
        install(FILES data/icons/veltrano-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME veltrano.png)
    endforeach()
    list(APPEND veltrano_man_pages veltrano)
endif()

# Debian wants manual pages and changelogs compressed with gzip -9n (no name, no
# time stamp), so that the same source gives the same package.
set(veltrano_gzipped)
foreach(page ${veltrano_man_pages})
    list(APPEND veltrano_gzipped ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page}.1
            > ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
        DEPENDS docs/${page}.1 VERBATIM)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
        > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS packaging/changelog VERBATIM)
add_custom_target(veltrano_docs ALL
    DEPENDS ${veltrano_gzipped} ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The web page, built apart for wasm32 (scripts/package-web.sh); the package carries it
# for users to open in a browser.
set(VELTRANO_WEB_PAGE "" CACHE FILEPATH "veltrano.html to install into share/veltrano")
if(VELTRANO_WEB_PAGE)
    install(FILES ${VELTRANO_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrano)
endif()

# What the package holds, to build without the tests and benchmarks.
add_custom_target(veltrano_installed)
add_dependencies(veltrano_installed veltrano-convert veltrano_docs)
foreach(target veltrano veltrano-sort)
    if(TARGET ${target})
        add_dependencies(veltrano_installed ${target})
    endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrano)
set(CPACK_PACKAGE_VENDOR "Veltrano developers")
set(CPACK_PACKAGE_CONTACT "Veltrano developers <veltrano-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI file to sorted note table converter")
# CPack puts the summary first and indents these lines; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Veltrano turns the notes of a Standard MIDI File (formats 0, 1 and 2) into a
plain-text table of note start times and keys, one fixed-width line per note,
sorted by time, the form in which they go into a music player's data. It
follows every tempo change, so each start time is the note's real time.

The package holds the desktop program, whose window picks, plays and
converts a MIDI file, and the command line program veltrano-convert.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's X11 platform plugin, which Qt's libraries only recommend.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS timgm6mb-soundfont)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
