# The database fixture: one throwaway PostgreSQL cluster for each ctest run,
# started by the "pg" setup test and removed by its cleanup test. Database
# tests (suites ending in Db) require it through vorn_add_gtest, which hands
# them VORN_DB_TEST_ENVIRONMENT:
#   VORN_TEST_PG    folder of the runs' state folders, each holding
#                   connection.conf (host, port, user, template, and pg_local:
#                   scripts/pg-local.sh for tests that run a cluster of their
#                   own) and secrets.conf of its cluster
# Each test copies the template database "vorn_template" into a database of its
# own (platform/db/testing).
#
# Each ctest run has a cluster of its own, on a free port, under /tmp, and a
# state folder of its own under VORN_TEST_PG (run-<ctest pid>-<start time>),
# so two runs in one build folder, or in two, never share or stop each other's
# cluster; the clusters of runs killed half-way are removed by the next setup
# (scripts/pg-test-fixture.sh).
set(VORN_TEST_PG_STATE "${CMAKE_BINARY_DIR}/pg-test")

set(VORN_DB_TEST_ENVIRONMENT "VORN_TEST_PG=set:${VORN_TEST_PG_STATE}" CACHE INTERNAL "")

# The setup and cleanup tests. The setup fills the template database with the
# persistence library's program (server/persistence), named here before it is
# declared: generator expressions are resolved once every target exists.
add_test(NAME pg_fixture_setup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-fixture.sh setup
                 ${VORN_TEST_PG_STATE} $<TARGET_FILE:vorn_db_template>)
set_tests_properties(pg_fixture_setup PROPERTIES
  FIXTURES_SETUP pg LABELS db TIMEOUT 300 ENVIRONMENT "${VORN_TEST_ENVIRONMENT}")
add_test(NAME pg_fixture_cleanup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-fixture.sh cleanup
                 ${VORN_TEST_PG_STATE})
set_tests_properties(pg_fixture_cleanup PROPERTIES
  FIXTURES_CLEANUP pg LABELS db TIMEOUT 120)

# Two ctest runs of a few database tests at once in this build folder, beside
# this run: each gets a cluster of its own and leaves none behind.
add_test(NAME pg_fixture_two_runs
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/two-ctest-runs.sh ${CMAKE_BINARY_DIR}
                 "^PoolDb\\.(ValuesTravel|ConnectionsCarry)" ${CMAKE_CTEST_COMMAND})
set_tests_properties(pg_fixture_two_runs PROPERTIES LABELS proc TIMEOUT 300)
