# Tests of the libraries opened on first use: the stand-ins themselves, and the real executable mapping none
# of them headless and taking its own failure path when one lacks what it needs.
include(GoogleTest)
mr_tests(test_platform_lazy tests/platform/lazy platform_lazy platform_render)
if(MR_LAZY_LIBS AND TARGET test_app)
  # A shared library with no functions, put in place of a deferred one through LD_LIBRARY_PATH.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lazy/empty_library.c CONTENT "int mr_lazy_empty_library;\n")
  add_library(mr_lazy_empty SHARED ${CMAKE_BINARY_DIR}/lazy/empty_library.c)
  add_dependencies(test_app mr_lazy_empty)
  # For the sonames (MR_LAZY_...) of the sound libraries, which test_app does not otherwise link.
  target_link_libraries(test_app PRIVATE lazy_OPENAL lazy_SNDFILE)
  target_compile_definitions(test_app PRIVATE MR_LAZY_LIBS=1 MR_EMPTY_LIBRARY="$<TARGET_FILE:mr_lazy_empty>")
endif()
