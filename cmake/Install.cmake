# The installed tree and its Debian package.
#
#   PREFIX/bin/quarvelin-host            -> ../lib/quarvelin/quarvelin-host
#   PREFIX/lib/quarvelin/                   the host, Quarvelin.so and the two
#                                           shared libraries both of them use
#   PREFIX/Config/sqlconn.ini.example       the settings file, two folders above
#                                           the host's folder, is sqlconn.ini here
#   PREFIX/share/quarvelin/sql/seclog.sql   the schema
#   PREFIX/share/quarvelin/samples/         sample records
#   PREFIX/share/doc/quarvelin/             README, CHANGELOG, LICENSE, docs
#   PREFIX/share/man/man1/quarvelin-host.1  the host's manual page
#
# The package moves the documents and the manual page to /usr/share and adds
# /usr/bin/quarvelin-host (packaging/DebianFiles.cmake).
#
# Every binary finds the libraries beside itself (RUNPATH $ORIGIN), so the tree
# works wherever it is put. It is meant to have a prefix of its own (the
# package's is /opt/quarvelin): PREFIX/Config is no place for /usr.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/quarvelin CACHE PATH "Where cmake --install puts the tree" FORCE)
endif()

set(QUARVELIN_INSTALL_LIBDIR lib/quarvelin)

set_target_properties(quarvelin-host Quarvelin saclient quarvelin_platform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS quarvelin-host RUNTIME DESTINATION ${QUARVELIN_INSTALL_LIBDIR})
install(TARGETS Quarvelin LIBRARY DESTINATION ${QUARVELIN_INSTALL_LIBDIR})
install(TARGETS saclient quarvelin_platform LIBRARY DESTINATION ${QUARVELIN_INSTALL_LIBDIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${QUARVELIN_INSTALL_LIBDIR}/quarvelin-host
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quarvelin-host\" SYMBOLIC)
")
install(FILES packaging/sqlconn.ini.example DESTINATION Config)
install(FILES sql/seclog.sql DESTINATION share/quarvelin/sql)
install(FILES samples/changes.jsonl DESTINATION share/quarvelin/samples)
# The manual page of the host, made from its own --help when it is built (and
# moved to /usr/share/man by the package). Not in the sanitizer builds, which
# install nothing and whose host would run under the sanitizer at build time.
if(QUARVELIN_SANITIZE STREQUAL "")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  string(TIMESTAMP QUARVELIN_RELEASE_DATE "%Y-%m-%d" UTC)
  set(QUARVELIN_MANPAGE ${PROJECT_BINARY_DIR}/man/quarvelin-host.1)
  add_custom_command(OUTPUT ${QUARVELIN_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/make-manpage.py --host $<TARGET_FILE:quarvelin-host>
            --version ${PROJECT_VERSION} --date ${QUARVELIN_RELEASE_DATE} --out ${QUARVELIN_MANPAGE}
    DEPENDS quarvelin-host Quarvelin ${PROJECT_SOURCE_DIR}/packaging/make-manpage.py
    COMMENT "Writing the manual page of quarvelin-host from its --help")
  add_custom_target(quarvelin_manpage ALL DEPENDS ${QUARVELIN_MANPAGE})
  install(FILES ${QUARVELIN_MANPAGE} DESTINATION share/man/man1)
endif()
# The plots sit beside performance.md, which shows them by their file names.
install(FILES README.md CHANGELOG.md LICENSE docs/reliability.md docs/performance.md docs/memory.md
              docs/performance-throughput.png docs/performance-message-path.png
        DESTINATION share/doc/quarvelin)

# The package's maintainer, for its control file, copyright and changelog: set
# it to whoever publishes the package.
set(QUARVELIN_PACKAGE_MAINTAINER "Quarvelin developers <quarvelin@example.org>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" copyright_line "${license_text}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" QUARVELIN_COPYRIGHT "${copyright_line}")
# In the copyright file every line of a licence is indented and an empty one is " .".
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " QUARVELIN_LICENSE_TEXT " ${license_text}")
configure_file(packaging/copyright.template ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog
  "quarvelin (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}; what changed is in\n"
  "    /usr/share/doc/quarvelin/CHANGELOG.md.\n\n"
  " -- ${QUARVELIN_PACKAGE_MAINTAINER}  ${changelog_date}\n")

set(CPACK_PACKAGE_NAME quarvelin)
set(CPACK_PACKAGE_VENDOR "the Quarvelin developers")
set(CPACK_PACKAGE_CONTACT "${QUARVELIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVELIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware-change log module (command 4126) and its reference host")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quarvelin is a processing module that a host log server loads as a shared
library. For each hardware-change log it decodes the fixed-layout record,
reads the change type and project out of the record's XML details, stores
one row in the MySQL/MariaDB table seclog.SecLog011103 and forwards an alert
to the host for logs of grade 2 or more. While the database is away it can
keep rows in an on-disk spool and store them once the server answers.
.
The package holds the module, its client and platform libraries and
quarvelin-host, a reference host that loads the module as the log server
does, checks the settings against the database and replays records. It
lives in /opt/quarvelin, where the module finds its settings in
/opt/quarvelin/Config/sqlconn.ini.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/quarvelin)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The private libraries beside the module, for dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/saclient ${PROJECT_BINARY_DIR}/platform)
# The files under /usr that Debian expects (packaging/DebianFiles.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/DebianFiles.cmake)
set(CPACK_QUARVELIN_HOST_PATH ${QUARVELIN_INSTALL_LIBDIR}/quarvelin-host)
set(CPACK_QUARVELIN_COPYRIGHT ${PROJECT_BINARY_DIR}/packaging/copyright)
set(CPACK_QUARVELIN_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(CPACK_QUARVELIN_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_QUARVELIN_LIBDIR ${QUARVELIN_INSTALL_LIBDIR})
set(CPACK_QUARVELIN_STRIP ${CMAKE_STRIP})
include(CPack)
