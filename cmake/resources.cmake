# Named resources carried inside an executable, found at run time with
# FindResourceA. Each resource becomes a byte array in a generated source
# file compiled into the target itself.
#
#   add_resource(target NAME "TFORM1" TYPE 10 FILE path DEPENDS generator-target)
#
# TYPE is the numeric resource type (3 icon, 10 raw data, 14 icon group).
function(add_resource target)
  set(PIX_RESOURCE_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_resource.cmake)
  cmake_parse_arguments(R "" "NAME;TYPE;FILE" "DEPENDS" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}_${R_NAME}" id)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${id}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${R_FILE} -DOUT=${out} -DNAME=${R_NAME} -DTYPE=${R_TYPE} -DID=${id}
            -P ${PIX_RESOURCE_SCRIPT}
    DEPENDS ${R_FILE} ${PIX_RESOURCE_SCRIPT} ${R_DEPENDS}
    COMMENT "Embedding resource ${R_NAME} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
