# Cross build for Windows x64 with Debian's mingw-w64 (posix thread model).
# Libraries built by scripts/windows-toolchain.sh live under QUILLO_WIN64_PREFIX
# (default: the cache folder that script fills).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_quillo_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_quillo_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_quillo_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_quillo_triple}-windres)
set(CMAKE_AR ${_quillo_triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${_quillo_triple}-gcc-ranlib-posix)

if(NOT QUILLO_WIN64_PREFIX AND DEFINED ENV{QUILLO_WIN64_PREFIX})
  set(QUILLO_WIN64_PREFIX $ENV{QUILLO_WIN64_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_quillo_triple})
if(QUILLO_WIN64_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QUILLO_WIN64_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${QUILLO_WIN64_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Passed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLO_WIN64_PREFIX)

# Qt's cross build takes moc, rcc and uic from the host Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# pkg-config reads only the Windows libraries' files.
if(QUILLO_WIN64_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${QUILLO_WIN64_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
