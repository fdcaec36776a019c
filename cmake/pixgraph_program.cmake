# pixgraph_program(target [ICON file.ico] [FORMS Unit1.dfm ...])
#
# Makes a program of an executable target written against <windows.h> (and
# <vcl.h> for FORMS): the start-up that calls its WinMain, the layer and the
# graphics library with everything they link, the program file's icon (the
# resource MAINICON: the kit's own unless ICON names an .ico file) and, for
# each form description, the form resource (named after the form's class, as
# TFORM1 for "object Form1: TForm1") and the registration of the published
# members of that class, read from the header of the same name beside it
# (Unit1.h beside Unit1.dfm).
#
# The project must enable CXX (a C program too: project(name C CXX)).
# The same file serves the installed kit (find_package(pixgraph)) and the
# source tree (add_subdirectory).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

# Registers the published members of the form classes declared in header.
function(vcl_published_rtti target header)
  get_filename_component(base ${header} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/rtti/${target}_${base}_rtti.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/rtti
    COMMAND pixgraph::rtti_gen ${header} ${out}
    DEPENDS pixgraph::rtti_gen ${header}
    COMMENT "Registering the published members of ${base}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

function(pixgraph_program target)
  cmake_parse_arguments(P "" "ICON" "FORMS" ${ARGN})
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pixgraph_program: unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  # The libraries and the embedded resources are C++, even for a C program.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT CXX IN_LIST languages)
    message(FATAL_ERROR "pixgraph_program: the project must enable CXX, as in project(name C CXX)")
  endif()
  target_link_libraries(${target} PRIVATE pixgraph::pixgraph)

  if(P_ICON)
    get_filename_component(icon ${P_ICON} ABSOLUTE)
    add_resource(${target} NAME "MAINICON" TYPE 14 FILE ${icon})
  else()
    get_property(icon GLOBAL PROPERTY PIXGRAPH_DEFAULT_ICON)
    get_property(icon_depends GLOBAL PROPERTY PIXGRAPH_DEFAULT_ICON_DEPENDS)
    add_resource(${target} NAME "MAINICON" TYPE 14 FILE ${icon} DEPENDS ${icon_depends})
  endif()

  if(P_FORMS)
    target_link_libraries(${target} PRIVATE pixgraph::vcl)
  endif()
  foreach(form IN LISTS P_FORMS)
    get_filename_component(form ${form} ABSOLUTE)
    file(STRINGS ${form} first REGEX "^object [A-Za-z_0-9]+ *: *[A-Za-z_0-9]+" LIMIT_COUNT 1)
    if(NOT first)
      message(FATAL_ERROR "pixgraph_program: ${form} does not begin with \"object Name: TClass\"")
    endif()
    string(REGEX REPLACE "^object [A-Za-z_0-9]+ *: *([A-Za-z_0-9]+).*" "\\1" class "${first}")
    string(TOUPPER ${class} resource)
    add_resource(${target} NAME ${resource} TYPE 10 FILE ${form})
    get_filename_component(dir ${form} DIRECTORY)
    get_filename_component(base ${form} NAME_WE)
    if(NOT EXISTS ${dir}/${base}.h)
      message(FATAL_ERROR "pixgraph_program: no ${base}.h beside ${form} declares its form class")
    endif()
    vcl_published_rtti(${target} ${dir}/${base}.h)
  endforeach()
endfunction()
