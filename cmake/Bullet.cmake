# Bullet, the physics library. By default the bundled sources (third_party/bullet, 3.24 unmodified) are built
# with the game as one static library: calls inside Bullet and from our physics layer into it then bind within
# the executable (the system's shared libraries are built position independent, so every call between their
# functions goes through the PLT and none can be inlined), and link-time optimisation reaches into it.
# MR_SYSTEM_BULLET builds against the system's shared libraries instead (package libbullet-dev).
option(MR_SYSTEM_BULLET "Link the system's Bullet (pkg-config bullet) instead of the bundled sources" OFF)
if(MR_SYSTEM_BULLET)
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
  add_library(mr_bullet INTERFACE)
  target_link_libraries(mr_bullet INTERFACE PkgConfig::BULLET)
else()
  add_subdirectory(${CMAKE_SOURCE_DIR}/third_party/bullet ${CMAKE_BINARY_DIR}/third_party/bullet)
endif()
