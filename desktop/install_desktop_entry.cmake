# Run at install time (see CMakeLists.txt here): fills the desktop entry's
# Exec with the installed program and installs the entry.
set(exec "${CMAKE_INSTALL_PREFIX}/${QUILLO_BINDIR}/quillo")
# Desktop entry rules: an argument with a reserved character is quoted, and
# inside the quotes " ` $ \ take a backslash; then the value's own escapes:
# \ as \\ and % as %%.
if(exec MATCHES "[][ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(QUILLO_DESKTOP_EXEC "${exec}")
# A staging folder per destination: installs to different places (a package
# and a prefix) may run at the same time.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(staged "${QUILLO_DESKTOP_STAGING}/${destination}/${QUILLO_APP_ID}.desktop")
configure_file("${QUILLO_DESKTOP_ENTRY_IN}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUILLO_DATADIR}/applications" TYPE FILE
  FILES "${staged}")
