# Flags shared by every target of our own: link quillo_flags, never set them per target.
add_library(quillo_flags INTERFACE)
target_compile_features(quillo_flags INTERFACE cxx_std_20)
target_compile_options(quillo_flags INTERFACE
  -Wall -Wextra -Werror
  $<$<CXX_COMPILER_ID:GNU>:-finput-charset=UTF-8 -fexec-charset=UTF-8>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-unused-command-line-argument>
  # GCC 12 at -O3 reports std::string concatenation as overlapping memcpy
  # (GCC bug 105329, a false positive fixed in GCC 13).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
target_compile_definitions(quillo_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(QUILLO_SANITIZE STREQUAL "address")
  set(_quillo_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(QUILLO_SANITIZE STREQUAL "thread")
  set(_quillo_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QUILLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QUILLO_SANITIZE must be empty, address or thread")
endif()
if(_quillo_san)
  target_compile_options(quillo_flags INTERFACE ${_quillo_san})
  target_link_options(quillo_flags INTERFACE ${_quillo_san})
endif()

# Windows: windows.h without its min/max macros, and wide-character (W) calls
# by default; every Windows call in the tree names its W form anyway.
if(WIN32)
  # localtime_r and gmtime_r as mingw-w64 provides them.
  target_compile_definitions(quillo_flags INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE
    _POSIX_THREAD_SAFE_FUNCTIONS)
endif()
