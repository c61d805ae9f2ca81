# Headless pictures do not depend on the user's fonts or font settings: the
# same page (Qt text, rich text, a web page) is played twice, once in a clean
# home and once in a home whose fontconfig file adds a font folder and puts
# one face first for every family and turns anti-aliasing off, and the two
# screenshots must be the same to the byte. fc-match shows first that the
# second home really does change every family for programs that read it.
#   -DVLPACK=... -DVELLION=... -DPUB=<folder> -DSCRIPT=<file> -DOUT=<folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${VLPACK}" build -o "${OUT}/pub.pkg" "${PUB}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vlpack failed (${rc}): ${err}")
endif()

# The second home: a font folder of the user's and a configuration that
# would change every face.
set(home_b "${OUT}/b/home")
file(MAKE_DIRECTORY "${home_b}/.fonts" "${home_b}/.config/fontconfig")
file(COPY /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf DESTINATION "${home_b}/.fonts")
file(WRITE "${home_b}/.config/fontconfig/fonts.conf" "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<fontconfig>
  <dir>${home_b}/.fonts</dir>
  <match target=\"pattern\">
    <edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>DejaVu Serif</string></edit>
  </match>
  <match target=\"font\">
    <edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>
  </match>
</fontconfig>
")

function(play name home)
  file(MAKE_DIRECTORY "${OUT}/${name}")
  set(ENV{HOME} "${home}")
  set(ENV{XDG_CONFIG_HOME} "${home}/.config")
  set(ENV{XDG_DATA_HOME} "${home}/.local/share")
  set(ENV{XDG_CACHE_HOME} "${home}/.cache")
  execute_process(COMMAND "${VELLION}" --headless --script "${SCRIPT}" --timeout 60 "${OUT}/pub.pkg"
                  WORKING_DIRECTORY "${OUT}/${name}" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vellion (${name}) ended with ${rc}: ${err}")
  endif()
  if(NOT EXISTS "${OUT}/${name}/shot.png")
    message(FATAL_ERROR "vellion (${name}) wrote no screenshot: ${err}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${OUT}/a/home")
play(a "${OUT}/a/home")

set(ENV{HOME} "${home_b}")
set(ENV{XDG_CONFIG_HOME} "${home_b}/.config")
unset(ENV{FONTCONFIG_FILE})
execute_process(COMMAND fc-match -f "%{family[0]}" "Liberation Sans" OUTPUT_VARIABLE face RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT face STREQUAL "DejaVu Serif")
  message(FATAL_ERROR "the user's configuration should make every family DejaVu Serif, fc-match says \"${face}\"")
endif()
play(b "${home_b}")

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/a/shot.png" "${OUT}/b/shot.png" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the user's fonts changed the headless picture: ${OUT}/a/shot.png and ${OUT}/b/shot.png differ")
endif()
