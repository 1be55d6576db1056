# The host image code and its libraries (included from fuzz/CMakeLists.txt with ${name} set).
file(GLOB image_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/host/image/*.cpp)
target_sources(${name} PRIVATE ${image_sources})
target_link_libraries(${name} PRIVATE rtt_display PkgConfig::PNG PkgConfig::JPEG PkgConfig::EXIF)
