# Installing the programs as desktop programs (cmake --install) and packing
# them as a Debian package (cpack -G DEB). Included at the end of the root
# CMakeLists.txt, so every program target is already defined here.
include(GNUInstallDirs)

add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)

set(PIX_PACKAGE pixgraph)
set(PIX_INSTALL_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/${PIX_PACKAGE}/samples)
set(PIX_INSTALL_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${PIX_PACKAGE})
set(PIX_INSTALL_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
set(PIX_ICON_NAME ${PIX_PACKAGE})

# Programs and the image each one opens from its working directory.
set(PIX_PROGRAMS pixshow-CAT256 pixshow-TC pixshow-CAT16 noiseframe)
set(PIX_SAMPLE_FILES CAT256.bmp TC.bmp CAT16.bmp)

foreach(program IN LISTS PIX_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    message(WARNING "packaging: target ${program} does not exist; it will not be installed")
  endif()
endforeach()

if(TARGET samples)
  list(TRANSFORM PIX_SAMPLE_FILES PREPEND ${SAMPLES_DIR}/ OUTPUT_VARIABLE sample_paths)
  install(FILES ${sample_paths} DESTINATION ${PIX_INSTALL_SAMPLES_DIR})
else()
  message(WARNING "packaging: target samples does not exist; no sample images will be installed")
endif()

# The desktop reads PNG icons; convert the icon the executables carry.
if(TARGET mainicon)
  set(ico ${CMAKE_BINARY_DIR}/resources/MAINICON.ico)
  set(png ${CMAKE_BINARY_DIR}/packaging/${PIX_ICON_NAME}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ico2png --size 32 ${ico} ${png}
    DEPENDS ico2png mainicon ${ico}
    COMMENT "Exporting the program icon as PNG"
    VERBATIM)
  add_custom_target(desktop_icon ALL DEPENDS ${png})
  install(FILES ${png} DESTINATION ${PIX_INSTALL_ICON_DIR})
else()
  message(WARNING "packaging: target mainicon does not exist; no icon will be installed")
endif()

# The launcher finds the program and the sample relative to itself ($here).
function(pix_path_from_launcher dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel /prefix/${PIX_INSTALL_LAUNCHER_DIR} /prefix/${dir})
    set(${out} "$here/${rel}" PARENT_SCOPE)
  endif()
endfunction()
pix_path_from_launcher(${CMAKE_INSTALL_BINDIR} BIN)
pix_path_from_launcher(${PIX_INSTALL_SAMPLES_DIR} SAMPLES)
configure_file(${CMAKE_SOURCE_DIR}/packaging/start-noiseframe.in ${CMAKE_BINARY_DIR}/packaging/start-noiseframe @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/start-noiseframe DESTINATION ${PIX_INSTALL_LAUNCHER_DIR})

# Desktop entries name installed files by absolute path, so they are written
# at install time for the prefix actually installed to.
install(CODE "
set(PIX_DESKTOP_TEMPLATES \"${CMAKE_SOURCE_DIR}/packaging/desktop\")
set(PIX_DESKTOP_STAGE \"${CMAKE_BINARY_DIR}/packaging/desktop\")
set(PIX_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(PIX_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(PIX_INSTALL_SAMPLES_DIR \"${PIX_INSTALL_SAMPLES_DIR}\")
set(PIX_INSTALL_LAUNCHER_DIR \"${PIX_INSTALL_LAUNCHER_DIR}\")
set(PIX_INSTALL_ICON_DIR \"${PIX_INSTALL_ICON_DIR}\")
set(PIX_ICON_NAME \"${PIX_ICON_NAME}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/packaging/desktop/install-entries.cmake)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PIX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pixgraph developers")
set(CPACK_PACKAGE_CONTACT "pixgraph developers <pixgraph@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BMP viewer and frame tool with a pixel-graphics library")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "pixshow shows an uncompressed BMP image pixel by pixel, in three builds\n"
    "for CAT256.bmp, TC.bmp and CAT16.bmp. noiseframe writes a random frame\n"
    "into a copy of a 16-colour BMP image. Sample images and desktop menu\n"
    "entries are included.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug info stays in the build tree; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)
# The layer finds its font through fontconfig at run time; nothing links it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
