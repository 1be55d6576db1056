# The host image code and the image module's sources with their libraries (included from
# fuzz/CMakeLists.txt with ${name} set): the target hands the module's table to the decoder
# itself, so the codecs are instrumented with it.
file(GLOB image_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/host/image/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/host/modules/image/*.cpp)
target_sources(${name} PRIVATE ${image_sources} ${PROJECT_SOURCE_DIR}/platform/host/Rtt_HostModule.cpp)
target_link_libraries(${name} PRIVATE rtt_display PkgConfig::PNG PkgConfig::JPEG PkgConfig::EXIF ${CMAKE_DL_LIBS})
