# Link-time optimisation of the game (option MR_LTO, on in the default preset; GCC). Our objects carry both
# their machine code and the optimiser's own form ("fat" objects): the game's executable and the speed
# benchmark are optimised across all their files at link time, the test and other benchmark executables link
# the same objects' machine code as before. Optimising every executable at link time cost the whole build
# about half its CPU time again (some 25 executables each optimised the game anew) for the same gain.
# Bullet (third_party/bullet) stays outside: through it the game ran no fewer instructions.
option(MR_LTO "Optimise the game's executable at link time (GCC)" OFF)
if(MR_LTO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "MR_LTO needs GCC (objects that carry machine code and the optimiser's form)")
  endif()
  add_compile_options(-flto=auto -ffat-lto-objects)
  # GCC's linker optimises LTO objects whenever it finds them; only -fno-lto has it link their machine code.
  add_link_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:MR_LTO_LINK>>>:-fno-lto>)
endif()

# Has `target` optimised at link time when MR_LTO is on.
function(mr_lto_link target)
  if(MR_LTO AND TARGET ${target})
    set_target_properties(${target} PROPERTIES MR_LTO_LINK ON)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
endfunction()
