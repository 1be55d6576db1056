# The sound decoders (included from fuzz/CMakeLists.txt with ${name} set), with the sound
# module's source linked in directly: the target hands its table to the decoders itself.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/host/modules/sound/Rtt_SoundModule.cpp)
target_link_libraries(${name} PRIVATE rtt_audio PkgConfig::SNDFILE PkgConfig::MPG123)
