# Compiles the Java host class and the desktop stand-ins of the phone's Java side (java/), so the JNI bridge
# tests can start a real VM against them.
find_package(Java COMPONENTS Development)
if(NOT (Java_FOUND AND JNI_FOUND))
  message(STATUS "Java bridge: no JDK or JNI, the JVM tests are skipped")
  return()
endif()

file(GLOB_RECURSE _mr_java_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/java/*.java)
set(MR_JAVA_CLASS_DIR ${CMAKE_BINARY_DIR}/java/classes)
set(_mr_java_stamp ${CMAKE_BINARY_DIR}/java/classes.stamp)
add_custom_command(
  OUTPUT ${_mr_java_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MR_JAVA_CLASS_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MR_JAVA_CLASS_DIR}
  # --release keeps the classes loadable by any JVM from 11 on, whichever JDK find_package(JNI) picked.
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 11 -Xlint:all -Werror -encoding UTF-8 -d ${MR_JAVA_CLASS_DIR}
          ${_mr_java_sources}
  COMMAND ${CMAKE_COMMAND} -E touch ${_mr_java_stamp}
  DEPENDS ${_mr_java_sources}
  COMMENT "Compiling the Java bridge classes"
  VERBATIM)
add_custom_target(java_bridge_classes DEPENDS ${_mr_java_stamp})

foreach(_t test_platform_native test_services)
  if(TARGET ${_t})
    add_dependencies(${_t} java_bridge_classes)
    target_compile_definitions(${_t} PRIVATE MR_JAVA_CLASS_DIR="${MR_JAVA_CLASS_DIR}")
  endif()
endforeach()
