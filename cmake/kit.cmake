# The kit for programs of one's own: the layer's and the library's targets
# under the names find_package(pixgraph) gives (pixgraph::pixgraph for a
# Win32 program, pixgraph::vcl besides for a form program), and, when the
# tree installs, the headers, static libraries, CMake package and pkg-config
# file of the pixgraph-dev package.
set_target_properties(win32 PROPERTIES OUTPUT_NAME pixgraph-win32 EXPORT_NAME win32)
set_target_properties(win32_main PROPERTIES OUTPUT_NAME pixgraph-main EXPORT_NAME main)
set_target_properties(graph PROPERTIES OUTPUT_NAME pixgraph-graph EXPORT_NAME graph)
set_target_properties(vcl PROPERTIES OUTPUT_NAME pixgraph-vcl EXPORT_NAME vcl)
add_library(pixgraph_kit INTERFACE)
target_link_libraries(pixgraph_kit INTERFACE graph win32_main win32)
set_target_properties(pixgraph_kit PROPERTIES EXPORT_NAME pixgraph)

add_library(pixgraph::pixgraph ALIAS pixgraph_kit)
add_library(pixgraph::win32 ALIAS win32)
add_library(pixgraph::main ALIAS win32_main)
add_library(pixgraph::graph ALIAS graph)
add_library(pixgraph::vcl ALIAS vcl)
add_executable(pixgraph::rtti_gen ALIAS rtti_gen)
set_property(GLOBAL PROPERTY PIXGRAPH_DEFAULT_ICON ${PROJECT_BINARY_DIR}/resources/MAINICON.ico)
set_property(GLOBAL PROPERTY PIXGRAPH_DEFAULT_ICON_DEPENDS mainicon)

if(NOT PIX_INSTALL)
  return()
endif()

include(GNUInstallDirs)
# Libraries where Debian keeps them, lib/<triplet>, whatever the prefix
# (GNUInstallDirs says so for /usr only).
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
include(CMakePackageConfigHelpers)

set(PIX_KIT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/pixgraph)
set(PIX_KIT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pixgraph)
set(PIX_KIT_DATADIR ${CMAKE_INSTALL_DATADIR}/pixgraph)
set(PIX_KIT_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pixgraph-dev)
set(kit ${PROJECT_BINARY_DIR}/kit)

install(TARGETS pixgraph_kit win32 win32_main graph vcl EXPORT pixgraphTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${PIX_KIT_INCLUDEDIR})
# A stripped install (the Debian package) keeps the libraries' symbols and
# drops their debug information, as Debian's own -dev packages do.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
  foreach(lib pixgraph-win32 pixgraph-main pixgraph-graph pixgraph-vcl)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug -R .comment -R .note --enable-deterministic-archives
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/lib\${lib}.a\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()" COMPONENT dev)
install(TARGETS rtti_gen EXPORT pixgraphTargets RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pixgraph COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/win32/include/ DESTINATION ${PIX_KIT_INCLUDEDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/platform/vcl/include/vcl.h ${PROJECT_SOURCE_DIR}/graph/Graph.h
              ${PROJECT_SOURCE_DIR}/graph/WinGr.h
        DESTINATION ${PIX_KIT_INCLUDEDIR} COMPONENT dev)

install(EXPORT pixgraphTargets NAMESPACE pixgraph:: DESTINATION ${PIX_KIT_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pixgraphConfig.cmake.in ${kit}/pixgraphConfig.cmake
                              INSTALL_DESTINATION ${PIX_KIT_CMAKEDIR} PATH_VARS PIX_KIT_DATADIR)
write_basic_package_version_file(${kit}/pixgraphConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${kit}/pixgraphConfig.cmake ${kit}/pixgraphConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/pixgraph_program.cmake ${PROJECT_SOURCE_DIR}/cmake/resources.cmake
              ${PROJECT_SOURCE_DIR}/cmake/embed_resource.cmake
        DESTINATION ${PIX_KIT_CMAKEDIR} COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/resources/MAINICON.ico DESTINATION ${PIX_KIT_DATADIR} COMPONENT dev)

# pkg-config finds the prefix from where the file lies, so a staged or moved
# tree works as well as /usr.
file(RELATIVE_PATH PIX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PIX_PC_TO_PREFIX "${PIX_PC_TO_PREFIX}")
set(PIX_PC_INCLUDEDIR ${PIX_KIT_INCLUDEDIR})
set(PIX_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/pixgraph.pc.in ${kit}/pixgraph.pc @ONLY)
install(FILES ${kit}/pixgraph.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The kit's manual page (section 7) and the package's own copyright and changelog.
find_program(PIX_GZIP gzip REQUIRED)
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/man/pixgraph.7.in ${kit}/pixgraph.7 @ONLY)
add_custom_command(
  OUTPUT ${kit}/pixgraph.7.gz ${kit}/changelog.gz
  COMMAND ${PIX_GZIP} -9nf -k ${kit}/pixgraph.7
  COMMAND ${PIX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/doc/changelog > ${kit}/changelog.gz
  DEPENDS ${kit}/pixgraph.7 ${PROJECT_SOURCE_DIR}/packaging/doc/changelog
  COMMENT "Compressing the kit's manual page and changelog")
add_custom_target(kit_docs ALL DEPENDS ${kit}/pixgraph.7.gz ${kit}/changelog.gz)
install(FILES ${kit}/pixgraph.7.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc/copyright ${kit}/changelog.gz DESTINATION ${PIX_KIT_DOCDIR}
        COMPONENT dev)
# The examples, a project of their own that builds against the installed kit.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${PIX_KIT_DOCDIR}/examples COMPONENT dev)
