# A throwaway MariaDB server for the tests labelled db.
#
# CTest starts one server (scripts/db) before the first test that needs it and
# stops it after the last one, also when tests fail. Its directory is
# QUARVELIN_TEST_DB_DIR; the file named by the test environment variable
# QUARVELIN_TEST_DB (mode 600) holds host, port, user and password.
#
#   quarvelin_add_db_gtest(<name> SOURCES ... [LIBRARIES ...] [PROPERTIES ...])
#
# is quarvelin_add_gtest for such tests: label db, the fixture, the variable.
# Tests may start servers of their own in QUARVELIN_TEST_DB_DIR/more/<name>;
# the fixture's cleanup stops those too.

set(QUARVELIN_TEST_DB_DIR ${PROJECT_BINARY_DIR}/testdb)
set(QUARVELIN_DB_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/db)

if(QUARVELIN_BUILD_TESTS)
  add_test(NAME db_server_start COMMAND ${QUARVELIN_DB_SCRIPT} start --fresh ${QUARVELIN_TEST_DB_DIR} 0)
  set_tests_properties(db_server_start PROPERTIES FIXTURES_SETUP quarvelin_db LABELS db TIMEOUT 180)
  add_test(NAME db_server_stop COMMAND ${QUARVELIN_DB_SCRIPT} stop ${QUARVELIN_TEST_DB_DIR})
  set_tests_properties(db_server_stop PROPERTIES FIXTURES_CLEANUP quarvelin_db LABELS db TIMEOUT 180)
endif()

function(quarvelin_add_db_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  quarvelin_add_gtest(${name}
    SOURCES ${ARG_SOURCES}
    LIBRARIES ${ARG_LIBRARIES}
    LABELS db
    PROPERTIES FIXTURES_REQUIRED quarvelin_db
               ENVIRONMENT "QUARVELIN_TEST_DB=${QUARVELIN_TEST_DB_DIR}/connection"
               ${ARG_PROPERTIES})
endfunction()
