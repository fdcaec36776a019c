# Writes the desktop entries for the prefix being installed to. Run by
# cmake_install.cmake; the PIX_* variables are set just before it.

# A path as one argument of an Exec key: quoted when it holds a reserved
# character, then escaped as a desktop string value.
function(pix_exec_argument path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "Cannot write a desktop entry for a path with a line break: ${path}")
  endif()
  set(arg "${path}")
  if(arg MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

function(pix_string_value text out)
  if(text MATCHES "[\n\r]")
    message(FATAL_ERROR "Cannot write a desktop entry for a path with a line break: ${text}")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An install folder as an absolute path under the prefix being installed to.
function(pix_full dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

pix_full("${PIX_INSTALL_BINDIR}" bindir)
pix_full("${PIX_INSTALL_DATADIR}" datadir)
pix_full("${PIX_INSTALL_SAMPLES_DIR}" samplesdir)
pix_full("${PIX_INSTALL_LAUNCHER_DIR}" launcherdir)
# By name, from the icon theme, so the desktop picks the size it needs.
set(ICON "${PIX_ICON_NAME}")
# One staging folder per destination, so installs to two places at once
# (a package build beside a plain install) never share files.
string(MD5 stage_id "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(PIX_DESKTOP_STAGE "${PIX_DESKTOP_STAGE}/${stage_id}")
file(MAKE_DIRECTORY "${PIX_DESKTOP_STAGE}")

foreach(sample IN ITEMS "CAT256|256 colours" "TC|true colour" "CAT16|16 colours")
  string(REPLACE "|" ";" sample "${sample}")
  list(GET sample 0 SAMPLE_TITLE)
  list(GET sample 1 SAMPLE_KIND)
  set(SAMPLE_FILE "${SAMPLE_TITLE}.bmp")
  pix_exec_argument("${bindir}/pixshow-${SAMPLE_TITLE}" EXEC)
  pix_string_value("${samplesdir}" PATH)
  configure_file("${PIX_DESKTOP_TEMPLATES}/pixshow.desktop.in"
                 "${PIX_DESKTOP_STAGE}/pixshow-${SAMPLE_TITLE}.desktop" @ONLY)
endforeach()

# Offered for BMP files ("Open with"); kept out of the menus, which have an
# entry for each build already.
pix_exec_argument("${bindir}/pixshow-TC" EXEC)
configure_file("${PIX_DESKTOP_TEMPLATES}/pixshow-open.desktop.in" "${PIX_DESKTOP_STAGE}/pixshow.desktop" @ONLY)

pix_exec_argument("${launcherdir}/start-noiseframe" EXEC)
configure_file("${PIX_DESKTOP_TEMPLATES}/noiseframe.desktop.in" "${PIX_DESKTOP_STAGE}/noiseframe.desktop" @ONLY)

file(INSTALL
  "${PIX_DESKTOP_STAGE}/pixshow-CAT256.desktop"
  "${PIX_DESKTOP_STAGE}/pixshow-TC.desktop"
  "${PIX_DESKTOP_STAGE}/pixshow-CAT16.desktop"
  "${PIX_DESKTOP_STAGE}/noiseframe.desktop"
  "${PIX_DESKTOP_STAGE}/pixshow.desktop"
  DESTINATION "${datadir}/applications"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
