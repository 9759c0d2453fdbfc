# The Windows cross build (cmake/mingw-w64.cmake): tests run under wine64
# through a wrapper that gives each run a Windows profile of its own.
set(QUILLO_WIN64_PREFIX "${QUILLO_WIN64_PREFIX}" CACHE PATH
    "The Windows libraries scripts/windows-toolchain.sh built")

# The mingw runtime DLLs every program needs beside it.
set(QUILLO_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    # libwinpthread lives in the target's own lib folder.
    set(path /usr/x86_64-w64-mingw32/lib/${dll})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "mingw runtime ${dll} not found")
  endif()
  list(APPEND QUILLO_MINGW_RUNTIME_DLLS ${path})
endforeach()
set(QUILLO_WINE_DLL_DIRS ${QUILLO_WIN64_PREFIX}/bin)
foreach(dll ${QUILLO_MINGW_RUNTIME_DLLS})
  get_filename_component(dir ${dll} DIRECTORY)
  list(APPEND QUILLO_WINE_DLL_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES QUILLO_WINE_DLL_DIRS)
list(JOIN QUILLO_WINE_DLL_DIRS " " QUILLO_WINE_DLL_DIRS)
set(QUILLO_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# The cases that do not run under wine (tests/windows/not_under_wine.txt).
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/windows/not_under_wine.txt _quillo_wine_skips
     REGEX "^[a-z_0-9]+ ")
foreach(line ${_quillo_wine_skips})
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  string(REGEX MATCH "^([^ ]+) +([^ ]+)$" _ "${line}")
  set(program ${CMAKE_MATCH_1})
  if(DEFINED QUILLO_WINE_SKIP_${program})
    set(QUILLO_WINE_SKIP_${program} "${QUILLO_WINE_SKIP_${program}}:${CMAKE_MATCH_2}")
  else()
    set(QUILLO_WINE_SKIP_${program} "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Under wine a start of a test program costs about a second: each GoogleTest
# program is one ctest test here (all its cases in one run), not one test per
# case as on Linux.
macro(gtest_discover_tests target)
  cmake_parse_arguments(_qgt "" "DISCOVERY_TIMEOUT;WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX"
                        "PROPERTIES;EXTRA_ARGS;TEST_LIST;DISCOVERY_MODE" ${ARGN})
  set(_qgt_name ${_qgt_TEST_PREFIX}${target}${_qgt_TEST_SUFFIX})
  set(_qgt_filter)
  if(DEFINED QUILLO_WINE_SKIP_${target})
    set(_qgt_filter "--gtest_filter=-${QUILLO_WINE_SKIP_${target}}")
  endif()
  # "*": the whole program stays out.
  if(NOT "${QUILLO_WINE_SKIP_${target}}" STREQUAL "*")
    add_test(NAME ${_qgt_name} COMMAND ${target} ${_qgt_EXTRA_ARGS} ${_qgt_filter})
    if(_qgt_WORKING_DIRECTORY)
      set_tests_properties(${_qgt_name} PROPERTIES WORKING_DIRECTORY ${_qgt_WORKING_DIRECTORY})
    endif()
    if(_qgt_PROPERTIES)
      set_tests_properties(${_qgt_name} PROPERTIES ${_qgt_PROPERTIES})
    endif()
    # A whole program's cases in one run: the longest of the per-case limits
    # is too short.
    set_tests_properties(${_qgt_name} PROPERTIES TIMEOUT 900 LABELS windows)
  endif()
endmacro()
