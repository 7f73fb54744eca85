# The window, drawing, sound and network libraries are opened on first use rather than linked: most runs
# (headless matches, tests, tools) never call them, and mapping and relocating them and the ~80 libraries
# they pull in was a fifth of a headless match's CPU. Each is replaced on the link line by a static library
# of generated stand-ins (cmake/lazy_stubs.py, x86-64 only); platform/lazy/LazyLibrary.cpp opens the real one.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(_mr_lazy_default ON)
else()
  set(_mr_lazy_default OFF)
endif()
option(MR_LAZY_LIBS "Open the window, drawing, sound and network libraries on first use (x86-64 Linux)"
       ${_mr_lazy_default})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(MR_LAZY_LIBS)
  enable_language(ASM)
endif()

# Usage requirements of `target` and of the targets it links, without the libraries themselves.
function(_mr_lazy_copy_usage from to)
  foreach(p INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
            INTERFACE_COMPILE_OPTIONS)
    get_target_property(_v ${from} ${p})
    if(_v)
      set_property(TARGET ${to} APPEND PROPERTY ${p} ${_v})
    endif()
  endforeach()
  get_target_property(_links ${from} INTERFACE_LINK_LIBRARIES)
  if(_links)
    foreach(_l ${_links})
      if(TARGET ${_l})
        _mr_lazy_copy_usage(${_l} ${to})
      endif()
    endforeach()
  endif()
endfunction()

# Sets `out` to what to link for the library `target` (an imported target): with MR_LAZY_LIBS, a static
# library of stand-ins for its functions whose names match `prefix`, found in the file `names` gives
# (find_library names); the soname reaches the code as the definition MR_LAZY_<key>. Without, `target`.
function(mr_lazy_library out key target names prefix)
  if(NOT MR_LAZY_LIBS)
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  find_library(MR_LAZY_FILE_${key} NAMES ${names} REQUIRED)
  set(_script ${CMAKE_SOURCE_DIR}/cmake/lazy_stubs.py)
  set(_asm ${CMAKE_BINARY_DIR}/lazy/${key}.s)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lazy)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${_script} --library ${MR_LAZY_FILE_${key}} --key ${key}
                          --prefix ${prefix} --out ${_asm}
                  OUTPUT_VARIABLE _soname RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0 OR NOT _soname)
    message(FATAL_ERROR "lazy_stubs.py failed for ${MR_LAZY_FILE_${key}}")
  endif()
  file(REAL_PATH ${MR_LAZY_FILE_${key}} _real)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_script} ${_real})
  set_property(GLOBAL APPEND PROPERTY MR_LAZY_FILES ${_real})
  add_library(lazy_${key} STATIC ${_asm})
  _mr_lazy_copy_usage(${target} lazy_${key})
  target_compile_definitions(lazy_${key} INTERFACE MR_LAZY_${key}="${_soname}")
  target_link_libraries(lazy_${key} INTERFACE ${CMAKE_DL_LIBS})
  set(${out} lazy_${key} PARENT_SCOPE)
endfunction()
