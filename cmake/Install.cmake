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
# The plots sit beside performance.md, which shows them by their file names.
install(FILES README.md CHANGELOG.md LICENSE docs/reliability.md docs/performance.md docs/memory.md
              docs/performance-throughput.png docs/performance-message-path.png
        DESTINATION share/doc/quarvelin)

set(CPACK_PACKAGE_NAME quarvelin)
set(CPACK_PACKAGE_VENDOR "the Quarvelin developers")
set(CPACK_PACKAGE_CONTACT "the Quarvelin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Processing module for the hardware-change log (command 4126), with its reference host")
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
include(CPack)
