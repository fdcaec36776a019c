# Fails when a program defines a symbol of the test library: everything in it
# lives in namespace win32::testing. The layer's weak references to its hooks
# are undefined in programs and so not listed.
#   -DNM=nm -DPROGRAMS=a;b;...
if(NOT PROGRAMS)
  message(FATAL_ERROR "no programs to look at")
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
