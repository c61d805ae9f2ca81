# The Debian package, installed into a scratch root with dpkg -x: its files
# are where a Linux program's belong, its dependencies are runtime packages
# only, and the player in it runs (--version, and a headless play of a
# publication packed by the vlpack in it).
#   -DBUILD=build folder -DOUT=scratch folder -DSOURCE=source folder
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(check_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err WORKING_DIRECTORY "${OUT}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

check_run("cpack" cpack -G DEB --config "${BUILD}/CPackConfig.cmake" -B "${OUT}")
file(GLOB debs "${OUT}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${OUT}, found: ${debs}")
endif()

check_run("dpkg-deb -f" dpkg-deb -f "${debs}" Depends)
set(depends "${run_out}")
if(NOT depends MATCHES "libqt6core6" OR NOT depends MATCHES "libqt6printsupport6" OR NOT depends MATCHES "qt6-qpa-plugins")
  message(FATAL_ERROR "the runtime libraries are missing from Depends: ${depends}")
endif()
if(depends MATCHES "-dev[ ,(]|-dev$|build-essential|cmake|ninja|g\\+\\+")
  message(FATAL_ERROR "Depends names build tools: ${depends}")
endif()

set(root "${OUT}/root")
check_run("dpkg-deb -x" dpkg-deb -x "${debs}" "${root}")
foreach(f usr/bin/vellion usr/bin/vlpack usr/include/vellion/plugin.h usr/share/applications/vellion.desktop
          usr/share/mime/packages/vellion-package.xml usr/share/metainfo/io.github.vellion.Player.metainfo.xml
          usr/share/icons/hicolor/scalable/apps/vellion.svg
          usr/share/icons/hicolor/scalable/mimetypes/application-x-vellion-package.svg
          usr/share/man/man1/vellion.1 usr/share/man/man1/vlpack.1)
  if(NOT EXISTS "${root}/${f}")
    message(FATAL_ERROR "${f} is not in the package")
  endif()
endforeach()

# The program's modules, where the program looks (the web engine's when the
# build has one), and vlpack's check.
foreach(m vellion-player commands.tsv vellion-sound.so vellion-net.so vellion-web.so vellion-script.so vlpack-check)
  if(EXISTS "${BUILD}/lib/vellion/${m}" AND NOT EXISTS "${root}/usr/lib/vellion/${m}")
    message(FATAL_ERROR "usr/lib/vellion/${m} is not in the package")
  endif()
endforeach()

# The manual pages hold every option the programs' --help lists.
check_run("vellion --help" "${root}/usr/bin/vellion" --help)
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${run_out}")
file(READ "${root}/usr/share/man/man1/vellion.1" man)
foreach(o ${options})
  string(FIND "${man}" "${o}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "vellion(1) does not mention ${o}")
  endif()
endforeach()

check_run("vellion --version" "${root}/usr/bin/vellion" --version)
if(NOT run_out MATCHES "^vellion ")
  message(FATAL_ERROR "vellion --version said: ${run_out}")
endif()

# A publication packed and played with the installed programs alone.
file(MAKE_DIRECTORY "${OUT}/pub")
file(WRITE "${OUT}/pub/RUNTIME.PUB"
     "Title=Installed\r\nScreenWidth=200\r\nScreenHeight=100\r\nMASTERPAGE\r\nNEWPAGE=Only\r\n")
file(WRITE "${OUT}/script.txt" "wait 10\nrun SetVar \"[Played]\" \"yes\"\nclose\n")
check_run("vlpack build" "${root}/usr/bin/vlpack" build -o "${OUT}/p.pkg" "${OUT}/pub")
check_run("headless play" ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          "${root}/usr/bin/vellion" --headless --script "${OUT}/script.txt" --trace "${OUT}/trace.txt"
          --dump-vars "${OUT}/vars.txt" --timeout 30 "${OUT}/p.pkg")
file(READ "${OUT}/trace.txt" trace)
file(READ "${OUT}/vars.txt" vars)
if(NOT trace MATCHES "page\t1\tOnly" OR NOT vars MATCHES "Played=yes")
  message(FATAL_ERROR "the installed player did not play:\n${trace}\n${vars}")
endif()
