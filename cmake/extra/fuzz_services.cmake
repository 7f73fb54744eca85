# libFuzzer targets for the services' parsers of outside input: the cross-promotion manifest and GIF
# pictures (MR_BUILD_FUZZ, clang only). A fuzz build directory is for the fuzz targets: the coverage hooks
# given to the services library below need libFuzzer at link time.
if(MR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "manifest_fuzz and gif_fuzz need clang (libFuzzer); not built with ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()
  foreach(_mr_fuzz manifest_fuzz gif_fuzz)
    add_executable(${_mr_fuzz} ${CMAKE_SOURCE_DIR}/fuzz/${_mr_fuzz}.cpp)
    target_compile_options(${_mr_fuzz} PRIVATE -fsanitize=fuzzer)
    target_link_options(${_mr_fuzz} PRIVATE -fsanitize=fuzzer)
    mr_link(${_mr_fuzz} services)
  endforeach()
  # The manifest reader and the GIF decoder live in the services library: give it the coverage hooks.
  if(TARGET services)
    get_target_property(_mr_services_type services TYPE)
    if(NOT _mr_services_type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(services PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  endif()
endif()
