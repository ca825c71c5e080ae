# The installed layout and the Debian package (cpack -G DEB, run by
# scripts/package): the three programs in bin/, the shipped settings in
# share/vetrel/ (from which a user's program folder is made on the first
# start), the desktop entry, icons, metainfo, manual pages and the bash
# completion of vetrel-cli.
include(GNUInstallDirs)

set(VETREL_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(VETREL_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-stage)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vetrel-app vetrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vetrel-sim)
    install(TARGETS vetrel-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The settings an installation ships: the same files a build lays out
# beside the executable.
set(shipped ${VETREL_PACKAGE_STAGE}/shipped)
add_custom_command(OUTPUT ${shipped}/comm.set
    COMMAND ${CMAKE_COMMAND} -DDIR=${shipped} -P ${PROJECT_SOURCE_DIR}/cmake/LayoutProgramFolder.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/LayoutProgramFolder.cmake
    VERBATIM)
set(staged ${shipped}/comm.set)
install(DIRECTORY ${shipped}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vetrel)

# Manual pages and the changelog, compressed without a time stamp so that
# the package is the same from one build to the next.
foreach(page vetrel vetrel-cli vetrel-sim)
    set(out ${VETREL_PACKAGE_STAGE}/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${VETREL_PACKAGING}/man/${page}.1 ${out}
        DEPENDS ${VETREL_PACKAGING}/man/${page}.1
        VERBATIM)
    list(APPEND staged ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${VETREL_PACKAGE_STAGE}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${VETREL_PACKAGING}/changelog ${changelog}
    DEPENDS ${VETREL_PACKAGING}/changelog
    VERBATIM)
list(APPEND staged ${changelog})
install(FILES ${changelog} ${VETREL_PACKAGING}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vetrel)

# The icon is drawn once, as SVG; the fixed sizes are rendered from it.
install(FILES ${VETREL_PACKAGING}/vetrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(VETREL_RSVG_CONVERT rsvg-convert)
if(VETREL_RSVG_CONVERT)
    foreach(size 48 256)
        set(out ${VETREL_PACKAGE_STAGE}/icon-${size}/vetrel.png)
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VETREL_PACKAGE_STAGE}/icon-${size}
            COMMAND ${VETREL_RSVG_CONVERT} -w ${size} -h ${size} -o ${out} ${VETREL_PACKAGING}/vetrel.svg
            DEPENDS ${VETREL_PACKAGING}/vetrel.svg
            VERBATIM)
        list(APPEND staged ${out})
        install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(STATUS "rsvg-convert not found: the package would lack its 48 and 256 pixel icons")
endif()
add_custom_target(vetrel_package_files ALL DEPENDS ${staged})

install(FILES ${VETREL_PACKAGING}/vetrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VETREL_PACKAGING}/vetrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VETREL_PACKAGING}/vetrel-cli.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vetrel-cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vetrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vetrel developers <vetrel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, found by dpkg-shlibdeps; beside them what
# is loaded at run time and so invisible to it: the platform plugins, the
# SQLite driver of Qt SQL and the Chinese fonts of the window's texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-noto-cjk")
# Only an archive.set that names a PostgreSQL server loads this driver.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
# CPack indents the lines after the first itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "configuration and download tool for a temperature recorder
Vetrel talks to a digital multi-channel temperature recorder on a serial
port: it reads live temperatures, sets the recorder's clock, recording
interval, storage mode, display contrast and address, reads and writes the
serial numbers of its sensors, and downloads its record memory into
records, Excel workbooks, CSV files and plots. Its texts are Chinese.
.
The package holds the window (vetrel), the same work from a terminal or a
scheduled job (vetrel-cli) and a simulated recorder on a pseudo-terminal
(vetrel-sim).")
include(CPack)
