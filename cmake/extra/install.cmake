# Installing the game: the executable, its assets beside it ("<prefix>/share/mouldrush"), the desktop entry,
# the icons, the AppStream metainfo and the manual page; and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(MR_APP_ID "org.mouldrush.MouldRush" CACHE STRING "Reverse-DNS application id (desktop entry and metainfo)")
set(MR_HOMEPAGE "https://mouldrush.org" CACHE STRING "Project homepage (metainfo)")
set(MR_SCREENSHOT_URL "${MR_HOMEPAGE}/screenshots" CACHE STRING "Where the metainfo's screenshots are published")

# The build folder mirrors the installed layout, so an executable in any of its subfolders finds the assets
# at "../share/mouldrush" just as an installed one does.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share)
if(IS_SYMLINK ${CMAKE_BINARY_DIR}/share/mouldrush)
  file(REMOVE ${CMAKE_BINARY_DIR}/share/mouldrush)  # made again: the source tree may have moved
endif()
if(NOT EXISTS ${CMAKE_BINARY_DIR}/share/mouldrush)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${CMAKE_BINARY_DIR}/share/mouldrush SYMBOLIC)
endif()

# The executable looks for "../share/mouldrush" beside its own folder: the two must stay siblings.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "Install: the executable finds its assets at ../share/mouldrush; keep BINDIR=bin, DATADIR=share")
endif()

# Libraries outside the system's search path (the JVM) stay reachable from the installed executable.
set_target_properties(mouldrush PROPERTIES INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS mouldrush RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mouldrush)

foreach(size 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/Icons/mouldrush-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME mouldrush.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/Icons/mouldrush.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file(${CMAKE_SOURCE_DIR}/dist/mouldrush.desktop.in ${CMAKE_BINARY_DIR}/dist/${MR_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/dist/mouldrush.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${MR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${MR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${MR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/dist/mouldrush.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The Debian package: library dependencies found by dpkg-shlibdeps, plus what the game loads by path.
set(CPACK_PACKAGE_NAME mouldrush)
set(CPACK_PACKAGE_VENDOR "The Mould Rush developers")
set(CPACK_PACKAGE_CONTACT "The Mould Rush developers <mouldrush@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Casual three-way racing puzzle game")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MR_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The JVM has no shared-library information for dpkg-shlibdeps; its package is named here instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${JAVA_HOME}/lib/server ${JAVA_HOME}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, libgl1-mesa-dri")
if(JNI_FOUND)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", openjdk-17-jre-headless")
endif()
# The libraries opened on first use are not in the executable's dynamic section, so dpkg-shlibdeps does not
# see them: the packages holding them are named here.
get_property(_mr_lazy_files GLOBAL PROPERTY MR_LAZY_FILES)
foreach(_f ${_mr_lazy_files})
  execute_process(COMMAND dpkg -S ${_f} OUTPUT_VARIABLE _owner RESULT_VARIABLE _rc ERROR_QUIET)
  string(REGEX REPLACE "[:,].*" "" _owner "${_owner}")
  if(_rc EQUAL 0 AND _owner)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${_owner}")
  else()
    message(WARNING "The Debian package cannot name the package of ${_f}")
  endif()
endforeach()
set(CPACK_GENERATOR DEB)
include(CPack)

# Generated content and the installed tree.
add_test(NAME install.IconsMatchTheirGenerator COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/gen_icons.py --check)
add_test(NAME install.PrefixIsCompleteValidAndRuns
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${MR_APP_ID})
# Both install from the same build folder (and write its install manifest): one at a time.
set_tests_properties(install.PrefixIsCompleteValidAndRuns PROPERTIES TIMEOUT 300 RESOURCE_LOCK mr_install_tree)
add_test(NAME install.DebianPackageDeclaresItsDependencies
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/app/deb_test.sh ${CMAKE_BINARY_DIR}
                 $<IF:$<BOOL:${MR_SYSTEM_BULLET}>,system,bundled>)
set_tests_properties(install.DebianPackageDeclaresItsDependencies PROPERTIES TIMEOUT 300 RESOURCE_LOCK mr_install_tree)
