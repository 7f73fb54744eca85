# libFuzzer target for the configuration table parser (MR_BUILD_FUZZ, clang only). A fuzz build directory
# is for the fuzz targets: the coverage hooks below need libFuzzer at link time.
if(MR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "table_fuzz needs clang (libFuzzer); not built with ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()
  add_executable(table_fuzz ${CMAKE_SOURCE_DIR}/fuzz/table_fuzz.cpp)
  target_compile_options(table_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(table_fuzz PRIVATE -fsanitize=fuzzer)
  mr_link(table_fuzz match)
  # The parser lives in the match library: give it the coverage hooks the fuzzer steers by.
  if(TARGET match)
    get_target_property(_mr_match_type match TYPE)
    if(NOT _mr_match_type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(match PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endif()
