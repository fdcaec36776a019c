# Installing the programs as desktop programs (cmake --install) and packing
# them as a Debian package (cpack -G DEB). Included at the end of the root
# CMakeLists.txt, so every program target is already defined here.
include(GNUInstallDirs)
# What is installed here makes the package pixgraph; the kit (cmake/kit.cmake)
# installs as the component dev, which makes pixgraph-dev.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

add_subdirectory(${PROJECT_SOURCE_DIR}/packaging ${PROJECT_BINARY_DIR}/packaging)

set(PIX_PACKAGE pixgraph)
set(PIX_INSTALL_SAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/${PIX_PACKAGE}/samples)
set(PIX_INSTALL_LAUNCHER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${PIX_PACKAGE})
set(PIX_INSTALL_ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
set(PIX_ICON_NAME ${PIX_PACKAGE})
# The sizes desktops look for; the icon is a 32 x 32 pixel picture, so there
# is no scalable one.
set(PIX_ICON_SIZES 16 22 24 32 48 64 128 256)
set(PIX_CONTACT "pixgraph developers <pixgraph@pixgraph.example>")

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

# The desktop reads PNG icons; convert the icon the executables carry, once
# for every size.
if(TARGET mainicon)
  set(ico ${PROJECT_BINARY_DIR}/resources/MAINICON.ico)
  set(icon_pngs)
  foreach(size IN LISTS PIX_ICON_SIZES)
    set(png ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/${PIX_ICON_NAME}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
      COMMAND ico2png --size 32 --scale ${size} ${ico} ${png}
      DEPENDS ico2png mainicon ${ico}
      COMMENT "Exporting the program icon as a ${size} x ${size} PNG"
      VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${PIX_INSTALL_ICON_THEME_DIR}/${size}x${size}/apps)
  endforeach()
  add_custom_target(desktop_icon ALL DEPENDS ${icon_pngs})
else()
  message(WARNING "packaging: target mainicon does not exist; no icon will be installed")
endif()

# Manual pages, compressed as Debian wants them (no name or time stamp in
# the gzip header, so a rebuild gives the same bytes).
find_program(PIX_GZIP gzip REQUIRED)
set(man_pages)
function(pix_man_page source name)
  configure_file(${source} ${PROJECT_BINARY_DIR}/packaging/man/${name}.1 @ONLY)
  set(gz ${PROJECT_BINARY_DIR}/packaging/man/${name}.1.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${PIX_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/packaging/man/${name}.1
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/man/${name}.1
    COMMENT "Compressing the manual page ${name}.1"
    VERBATIM)
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(man_pages ${man_pages} ${gz} PARENT_SCOPE)
endfunction()
set(VERSION ${PROJECT_VERSION})
foreach(sample IN ITEMS "CAT256|256 colours" "TC|true colour" "CAT16|16 colours")
  string(REPLACE "|" ";" sample "${sample}")
  list(GET sample 0 build)
  list(GET sample 1 KIND)
  set(PROGRAM pixshow-${build})
  string(TOUPPER ${PROGRAM} PROGRAM_UPPER)
  set(FILE ${build}.bmp)
  set(OTHERS ${PIX_PROGRAMS})
  list(REMOVE_ITEM OTHERS ${PROGRAM} noiseframe)
  list(TRANSFORM OTHERS REPLACE "-" "\\\\-")
  list(GET OTHERS 0 OTHER1)
  list(GET OTHERS 1 OTHER2)
  pix_man_page(${PROJECT_SOURCE_DIR}/packaging/man/pixshow.1.in ${PROGRAM})
endforeach()
pix_man_page(${PROJECT_SOURCE_DIR}/packaging/man/noiseframe.1.in noiseframe)

# The copyright file (machine-readable format) and the changelog.
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/doc/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/doc
  COMMAND ${PIX_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/doc/changelog > ${changelog_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/doc/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_docs ALL DEPENDS ${man_pages} ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/doc/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
configure_file(${PROJECT_SOURCE_DIR}/packaging/start-noiseframe.in ${PROJECT_BINARY_DIR}/packaging/start-noiseframe @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/start-noiseframe DESTINATION ${PIX_INSTALL_LAUNCHER_DIR})

# Desktop entries name installed files by absolute path, so they are written
# at install time for the prefix actually installed to.
install(CODE "
set(PIX_DESKTOP_TEMPLATES \"${PROJECT_SOURCE_DIR}/packaging/desktop\")
set(PIX_DESKTOP_STAGE \"${PROJECT_BINARY_DIR}/packaging/desktop\")
set(PIX_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(PIX_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(PIX_INSTALL_SAMPLES_DIR \"${PIX_INSTALL_SAMPLES_DIR}\")
set(PIX_INSTALL_LAUNCHER_DIR \"${PIX_INSTALL_LAUNCHER_DIR}\")
set(PIX_ICON_NAME \"${PIX_ICON_NAME}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/desktop/install-entries.cmake)

# Debian packages: pixgraph (the programs) and pixgraph-dev (the kit).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${PIX_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${PIX_PACKAGE}-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# A program built with the kit links these statically through the kit's
# libraries, and finds its font through fontconfig at run time.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libsdl2-dev, libsdl2-ttf-dev, libpng-dev, libfontconfig-dev, libx11-dev, libxext-dev, libxrandr-dev, libwayland-dev, pkgconf | pkg-config, fonts-dejavu-core")
set(CPACK_PACKAGE_NAME ${PIX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "pixgraph developers")
set(CPACK_PACKAGE_CONTACT "${PIX_CONTACT}")
# Each package's description, its summary first: CPack would put the one
# package summary above both.
string(CONCAT CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "BMP viewer and frame tool with a pixel-graphics library\n"
    "pixshow shows an uncompressed BMP image pixel by pixel, in three builds\n"
    "for CAT256.bmp, TC.bmp and CAT16.bmp. noiseframe writes a random frame\n"
    "into a copy of a 16-colour BMP image. Sample images and desktop menu\n"
    "entries are included.")
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
    "kit for Win32-style and pixel-graphics programs of one's own\n"
    "Headers (windows.h, vcl.h, Graph.h, WinGr.h), static libraries, a CMake\n"
    "package (find_package(pixgraph)) and a pkg-config file for building\n"
    "programs on the Win32 subset, the form classes and the pixel-graphics\n"
    "library that pixshow and noiseframe run on. See pixgraph(7).")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug info stays in the build tree; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)
# The libraries the programs link are found by dpkg-shlibdeps; the layer
# finds its font through fontconfig at run time, and nothing links it.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
