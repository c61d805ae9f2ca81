# Writes the program's dynamic list: the symbols of namespace vl its modules
# use (undefined in a module, bound to the program's) or define too (inline
# functions and their static data, which must be one with the program's), so
# the program exports exactly those and its symbol table stays small for
# every lookup the dynamic linker makes at start.
#   -DNM=nm -DOUT=file -DMODULES=a.so;b.so
set(_names "")
foreach(_module ${MODULES})
  execute_process(COMMAND ${NM} -D --format=posix ${_module} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${_module}")
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line ${_lines})
    string(REGEX MATCH "^_Z(N|NK|TVN|TIN|TSN|GVN|GVZN|ZN|ZNK|Th[n0-9_]*N|Tv[n0-9_]*N)2vl[A-Za-z0-9_]* " _sym "${_line}")
    if(_sym)
      string(STRIP "${_sym}" _sym)
      list(APPEND _names "${_sym}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _names)
list(SORT _names)
set(_text "/* Made by cmake/ModuleExports.cmake from the program's modules. */\n{\n")
foreach(_n ${_names})
  string(APPEND _text "  ${_n};\n")
endforeach()
string(APPEND _text "};\n")
# Written only when it changes, so the program is linked again only then.
if(EXISTS "${OUT}")
  file(READ "${OUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${_text}")
