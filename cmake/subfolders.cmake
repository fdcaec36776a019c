# Adds every subfolder of the current source folder that has a CMakeLists.txt,
# so each area (a test suite, a benchmark, a tool) keeps its own folder.
function(add_subfolders)
  file(GLOB areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(area IN LISTS areas)
    if(IS_DIRECTORY ${area} AND EXISTS ${area}/CMakeLists.txt)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
