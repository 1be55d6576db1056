# Third-party libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
if(LUMORA_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(LUMORA_BENCH OFF)
  endif()
endif()

# Lua 5.1 built as C++ (errors unwind as exceptions, so C++ destructors run), with the
# C modules linked statically so that the process holds exactly one Lua.
pkg_check_modules(LUA51CXX REQUIRED lua5.1-c++)
find_library(LUA51CXX_STATIC NAMES liblua5.1-c++.a REQUIRED)
find_library(LUA51_LPEG_STATIC NAMES liblua5.1-lpeg.a REQUIRED)
find_library(LUA51_LFS_STATIC NAMES liblua5.1-filesystem.a REQUIRED)
find_library(LUA51_SOCKET_STATIC NAMES liblua5.1-socket.a REQUIRED)
find_library(LUA51_MIME_STATIC NAMES liblua5.1-mime.a REQUIRED)
add_library(lumora_lua INTERFACE)
target_include_directories(lumora_lua SYSTEM INTERFACE ${LUA51CXX_INCLUDE_DIRS})
# The modules reference Lua's API, so they come before the Lua library itself.
target_link_libraries(lumora_lua INTERFACE
  ${LUA51_LPEG_STATIC} ${LUA51_LFS_STATIC} ${LUA51_SOCKET_STATIC} ${LUA51_MIME_STATIC}
  ${LUA51CXX_STATIC} ${CMAKE_DL_LIBS} m)

# Everything else through pkg-config, as imported targets (PkgConfig::NAME).
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
pkg_get_variable(WPEWEBKIT_LIBDIR wpe-webkit-1.1 libdir)
# Video: decoding, scaling and resampling (tests also encode their fixtures with it).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(EXIF REQUIRED IMPORTED_TARGET libexif)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(RAQM REQUIRED IMPORTED_TARGET raqm)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The network tests and benchmark serve HTTP and HTTPS on the loopback with it.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET libcrypto)
# nettle is opened on first use (platform/host/Rtt_HostNettle.cpp): only its headers.
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# SQLite and utf8proc are linked in from their packages' static archives: every shared
# library lumora maps costs its start, and every library opened later (the GL driver's
# thousands of symbols) is looked up through all of them.
foreach(dep SQLITE3:sqlite3 UTF8PROC:utf8proc)
  string(REPLACE ":" ";" dep "${dep}")
  list(GET dep 0 var)
  list(GET dep 1 name)
  find_library(${var}_ARCHIVE NAMES lib${name}.a REQUIRED)
  add_library(lumora::${name} STATIC IMPORTED)
  set_target_properties(lumora::${name} PROPERTIES IMPORTED_LOCATION ${${var}_ARCHIVE}
    INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:PkgConfig::${var},INTERFACE_INCLUDE_DIRECTORIES>"
    INTERFACE_COMPILE_OPTIONS "$<TARGET_PROPERTY:PkgConfig::${var},INTERFACE_COMPILE_OPTIONS>"
    INTERFACE_LINK_LIBRARIES "m;${CMAKE_DL_LIBS};Threads::Threads")
endforeach()
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
# Desktop notifications of window runs.
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
find_package(box2d QUIET)
if(NOT TARGET box2d::box2d)
  find_library(BOX2D_LIB NAMES box2d REQUIRED)
  add_library(box2d::box2d UNKNOWN IMPORTED)
  set_target_properties(box2d::box2d PROPERTIES IMPORTED_LOCATION ${BOX2D_LIB})
endif()
find_package(nlohmann_json REQUIRED)
