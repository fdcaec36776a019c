# Fails when a program defines a symbol of the test library. Everything the
# library defines of its own lives in namespace win32::testing, which is
# checked first; the layer's weak references to its hooks are undefined in
# programs and so not listed.
#   -DNM=nm -DLIBRARY=libwin32_testing.a -DPROGRAMS=a;b;...
if(NOT PROGRAMS OR NOT LIBRARY)
  message(FATAL_ERROR "no programs or no test library to look at")
endif()

# Strong global definitions (inline and template code is weak, and shared).
execute_process(COMMAND ${NM} --defined-only --demangle ${LIBRARY}
                RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIBRARY}: ${err}")
endif()
string(REGEX MATCHALL "\n[0-9a-f]+ [BDGRST] [^\n]*" globals "\n${symbols}")
if(NOT globals)
  message(FATAL_ERROR "${LIBRARY}: no symbol table to look at")
endif()
set(outside "")
foreach(line IN LISTS globals)
  if(NOT line MATCHES " win32::testing::")
    string(STRIP "${line}" line)
    string(APPEND outside "\n  ${line}")
  endif()
endforeach()
if(outside)
  message(FATAL_ERROR "${LIBRARY} defines symbols outside win32::testing, which programs could carry unseen:${outside}")
endif()

set(failed FALSE)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NM} --defined-only --demangle ${program}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${program}: ${err}")
  endif()
  # A program without symbols would pass unseen.
  if(NOT symbols MATCHES "CreateWindowExA")
    message(FATAL_ERROR "${program}: no symbol table to look at")
  endif()
  string(REGEX MATCHALL "[^\n]*win32::testing::[^\n]*" hooks "${symbols}")
  if(hooks)
    list(LENGTH hooks count)
    list(JOIN hooks "\n  " shown)
    message(SEND_ERROR "${program} carries ${count} test hook symbols:\n  ${shown}")
    set(failed TRUE)
  else()
    message(STATUS "${program}: no test hooks")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "a program links the test library")
endif()
