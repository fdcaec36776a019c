# A header of the layer's public interface compiles with a target's include
# path; one of its insides does not, because it is not found.
#   -DCXX=c++ -DINCLUDES=dir;dir;... -DPUBLIC_PROBE=a.cpp -DPRIVATE_PROBE=b.cpp
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()

execute_process(COMMAND ${CXX} ${flags} ${PUBLIC_PROBE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a public header does not compile with this include path:\n${err}")
endif()

execute_process(COMMAND ${CXX} ${flags} ${PRIVATE_PROBE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "user_internal.h, inside the layer, compiles with this include path:\n${INCLUDES}")
endif()
if(NOT err MATCHES "user_internal\\.h")
  message(FATAL_ERROR "the probe failed for another reason than a header not found:\n${err}")
endif()
message(STATUS "the layer's insides are out of reach")
