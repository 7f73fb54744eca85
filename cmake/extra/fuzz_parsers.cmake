# libFuzzer targets for the readers of files from outside the program: stored settings, scene and template
# files, animation clips, atlases and PNG pictures, remote settings, the social service's file, the preference
# store, the events log, OBJ models, sound files, Base64 and cipher texts (MR_BUILD_FUZZ, clang only). Each
# links the whole game, so every component type a scene may name is registered. The `fuzz` preset gives
# every object the coverage hooks; `scripts/fuzz` builds and runs these.
if(MR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "the parser fuzz targets need clang (libFuzzer); not built with ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()
  set(MR_PARSER_FUZZ_TARGETS settings_fuzz scene_fuzz anim_fuzz atlas_fuzz png_fuzz remote_settings_fuzz
      social_fuzz prefs_fuzz events_log_fuzz obj_fuzz audio_fuzz crypt_fuzz)
  foreach(_mr_fuzz ${MR_PARSER_FUZZ_TARGETS})
    add_executable(${_mr_fuzz} ${CMAKE_SOURCE_DIR}/fuzz/${_mr_fuzz}.cpp)
    target_compile_options(${_mr_fuzz} PRIVATE -fsanitize=fuzzer)
    target_link_options(${_mr_fuzz} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${_mr_fuzz} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    mr_link(${_mr_fuzz} match framework services toolkit platform)
  endforeach()
endif()
# The seed writer behind fuzz/make_corpus (an ordinary program: no libFuzzer).
if(MR_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_seeds ${CMAKE_SOURCE_DIR}/fuzz/fuzz_seeds.cpp)
  mr_link(fuzz_seeds match framework services toolkit platform)
  # The libraries carry coverage hooks in a fuzz build; libFuzzer's runtime without its main provides them.
  target_link_options(fuzz_seeds PRIVATE -fsanitize=fuzzer-no-link)
endif()
