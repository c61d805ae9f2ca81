# Writes a manual page from a program's own --help, so the page lists exactly
# the options the program's table accepts (cmake -P, at build time):
#   -DPROGRAM=path -DNAME=vellion -DSUMMARY="..." -DVERSION=x.y.z
#   -DSEE_ALSO="vlpack(1)" -DOUT=file.1
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${PROGRAM}" --help
                OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()
string(TOUPPER "${NAME}" upper)
# troff: a backslash is written \e; a line starting with "." or "'" would be
# a request, "\&" keeps it text.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
set(page ".TH ${upper} 1 \"\" \"Vellion Player ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${SUMMARY}
.SH DESCRIPTION
The text below is what
.B ${NAME} --help
prints.
.PP
.nf
${help}.fi
.SH SEE ALSO
${SEE_ALSO}
")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
