# Warning and sanitizer flags applied to every target of the project (not to system headers).
set(LUMORA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# GCC's maybe-uninitialized analysis gives false positives inside the standard library
# (std::function, std::regex) once optimisation and sanitizers are combined.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LUMORA_WARNINGS -Wno-maybe-uninitialized)
endif()
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
endif()

set(LUMORA_SANITIZER_FLAGS "")
if(LUMORA_SANITIZE)
  set(LUMORA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(LUMORA_TSAN)
  set(LUMORA_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(LUMORA_SANITIZER_FLAGS)
  add_compile_options(${LUMORA_SANITIZER_FLAGS})
  add_link_options(${LUMORA_SANITIZER_FLAGS})
endif()

# Sanitizer and fuzzing builds carry line tables only (-g1): every sanitizer report still
# names each frame's function, file and line, inlined frames included, and the build takes
# about a quarter less processor time. LUMORA_FULL_DEBUG_INFO=ON keeps the build type's full
# debug information (local variables for a debugger). The option comes after the build
# type's flags on the command line, so it is the level that counts.
option(LUMORA_FULL_DEBUG_INFO "Full debug information in sanitizer and fuzzing builds" OFF)
if((LUMORA_SANITIZER_FLAGS OR LUMORA_FUZZ) AND NOT LUMORA_FULL_DEBUG_INFO)
  add_compile_options(-g1)
endif()

# In a fuzzing build the engine's own code is instrumented for coverage as well.
if(LUMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
