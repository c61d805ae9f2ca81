# Installing the player as a Linux program, and its Debian package (CPack).
# Included last, once every program target exists.
include(GNUInstallDirs)

install(TARGETS vellion vlpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The player the launcher `vellion` starts, and its list of commands (the
# launcher's --list-commands).
install(TARGETS vellion-player RUNTIME DESTINATION lib/vellion)
install(FILES ${VL_MODULE_DIR}/commands.tsv DESTINATION lib/vellion)
# The program's modules, which it loads from ../lib/vellion beside it
# (app/ProgramModules.h): the sound system's (windowed runs), the
# network's (the internet and mail commands), the web engine's (publications
# with web objects) and the JavaScript engine's (function files in
# JavaScript).
install(TARGETS vellion-sound vellion-net LIBRARY DESTINATION lib/vellion)
# vlpack's check runs in this helper (tools/vlpack/CheckRun.cpp).
install(TARGETS vlpack-check RUNTIME DESTINATION lib/vellion)
foreach(_module vellion-web vellion-script)
  if(TARGET ${_module})
    install(TARGETS ${_module} LIBRARY DESTINATION lib/vellion)
  endif()
endforeach()
# vldebug (the terminal debugger of test runs) is a library a test run loads
# as VLDebug.so: tools/CMakeLists.txt installs it in lib/vellion/debugger.

# Desktop integration: the launcher (which also offers the player for
# publication .exe files under "Open with"), the package type and the icons.
install(FILES ${PROJECT_SOURCE_DIR}/data/vellion.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/vellion-package.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# What software centres list (AppStream; tests/CMakeLists.txt validates it).
install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.vellion.Player.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/vellion.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/application-x-vellion-package.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)

# Manual pages, written from each program's --help (its option table).
set(_man_dir ${CMAKE_BINARY_DIR}/man)
foreach(_prog vellion vlpack)
  if(_prog STREQUAL "vellion")
    set(_summary "play publications of a multimedia authoring tool")
    set(_see "vlpack(1)")
  else()
    set(_summary "list, extract and build publication packages")
    set(_see "vellion(1)")
  endif()
  add_custom_command(
    OUTPUT ${_man_dir}/${_prog}.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_man_dir}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${_prog}> -DNAME=${_prog} "-DSUMMARY=${_summary}"
            -DVERSION=${PROJECT_VERSION} "-DSEE_ALSO=${_see}" -DOUT=${_man_dir}/${_prog}.1
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${_prog} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Manual page ${_prog}(1)"
    VERBATIM)
  list(APPEND _man_pages ${_man_dir}/${_prog}.1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_man_pages})
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: the programs, the plug-in header and the files above.
# Its dependencies are the shared libraries the programs link (found by
# dpkg-shlibdeps) and the Qt platform plug-ins, which nothing links.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vellion")
set(CPACK_PACKAGE_VENDOR "Vellion Player")
set(CPACK_PACKAGE_CONTACT "Vellion Player developers <vellion@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player for publications of a multimedia authoring tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays the publications of a multimedia authoring tool on Linux: packages appended to Windows executables or stored as .pkg files. Includes vlpack to list, extract and build packages, and a headless mode for testing publications in CI.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${VL_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio, libfluidsynth3, timgm6mb-soundfont, fonts-liberation2")
set(CPACK_DEBIAN_COMPRESSION_TYPE "gzip")
include(CPack)
