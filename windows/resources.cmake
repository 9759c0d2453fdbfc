# The Windows executable's resources: icon (from the program's SVG, through
# the PNG sizes the toolkit renders), version and manifest.
function(quillo_add_windows_resources target)
  find_program(QUILLO_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
  set(ico ${dir}/quillo.ico)
  set(pngs)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND pngs ${QUILLO_ICON_PNG_DIR}/${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${QUILLO_CONVERT} ${pngs} ${ico}
    DEPENDS ${pngs}
    VERBATIM)
  set(QUILLO_ICO ${ico})
  set(QUILLO_MANIFEST ${dir}/quillo.manifest)
  set(QUILLO_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  set(QUILLO_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  configure_file(${PROJECT_SOURCE_DIR}/windows/quillo.manifest ${QUILLO_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/windows/quillo.rc.in ${dir}/quillo.rc @ONLY)
  set_source_files_properties(${dir}/quillo.rc PROPERTIES OBJECT_DEPENDS "${ico};${QUILLO_MANIFEST}")
  target_sources(${target} PRIVATE ${dir}/quillo.rc)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
endfunction()
