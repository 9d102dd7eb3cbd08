# Release packages, made with CPack (scripts/package.sh makes them all): a Debian package (DEB),
# a tarball of the installed tree for any Linux (TGZ) and, from the Windows cross build, a zip
# (ZIP). Each holds what `cmake --install` installs.
#
# ZENDREL_DEBIAN_LAYOUT (an option of CMakeLists.txt) arranges the installed tree as Debian's policy wants it in a package: the
# manual page compressed, and under share/doc/zendrel the copyright file and the changelog,
# compressed (packaging/debian/). scripts/package.sh turns it on for the Debian package's build.
set(ZENDREL_PACKAGE_CONTACT "zendrel developers <developers@zendrel.example>" CACHE STRING
  "The maintainer named in the packages")

if(ZENDREL_DEBIAN_LAYOUT)
  find_program(ZENDREL_GZIP gzip REQUIRED)
  set(debian_dir ${CMAKE_BINARY_DIR}/debian)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
    ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides-web)
  # gzip -9n: the most compression, and no name or time stamp in the file (a reproducible build).
  add_custom_command(OUTPUT ${debian_dir}/zendrel.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_dir}
    COMMAND ${ZENDREL_GZIP} -9n -c ${CMAKE_BINARY_DIR}/man/zendrel.1 > ${debian_dir}/zendrel.1.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/zendrel.1 VERBATIM)
  add_custom_command(OUTPUT ${debian_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_dir}
    COMMAND ${ZENDREL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog >
      ${debian_dir}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_target(zendrel_debian_files ALL
    DEPENDS ${debian_dir}/zendrel.1.gz ${debian_dir}/changelog.gz)
  install(FILES ${debian_dir}/zendrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${debian_dir}/changelog.gz packaging/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Stripped as Debian's own packages are (dh_strip): the compiler's notes go too.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
    --remove-section=.note --strip-unneeded
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zendrel\"
    COMMAND_ERROR_IS_FATAL ANY)")
  # The tags lintian gives the package wrongly, each with why (packaging/debian/lintian-overrides,
  # and those of the browser page when it is in the package).
  file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides overrides)
  if(ZENDREL_WEB_DIR)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides-web web_overrides)
    string(APPEND overrides "${web_overrides}")
  endif()
  file(WRITE ${debian_dir}/lintian-overrides "${overrides}")
  install(FILES ${debian_dir}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zendrel)
endif()

set(CPACK_PACKAGE_NAME zendrel)
set(CPACK_PACKAGE_VENDOR "zendrel developers")
set(CPACK_PACKAGE_CONTACT "${ZENDREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "linking loader for SIC/XE object programs")
set(CPACK_PACKAGE_DESCRIPTION
  "zendrel reads SIC/XE object programs, places their control sections in\n"
  "memory one after another, resolves the external symbols between them,\n"
  "applies the modification records and writes a report: a load map and a\n"
  "dump of the loaded memory. It searches libraries, reads loader commands\n"
  "and can emit the linked program as an object program again.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")
if(WIN32)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
# The tarball and the zip unpack into one folder, zendrel-VERSION-SYSTEM.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The Debian package: zendrel_VERSION_ARCH.deb, its dependencies found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

include(CPack)
