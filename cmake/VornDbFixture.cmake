# The database fixture: one throwaway PostgreSQL cluster for the whole test run,
# started by the "pg" setup test and removed by its cleanup test. Database
# tests (suites ending in Db) require it through vorn_add_gtest, which hands
# them VORN_DB_TEST_ENVIRONMENT:
#   VORN_TEST_PG    folder with connection.conf (host, port, user, template,
#                   and pg_local: scripts/pg-local.sh for tests that run a
#                   cluster of their own) and secrets.conf of the cluster
# Each test copies the template database "vorn_template" into a database of its
# own (platform/db/testing).
#
# The cluster lives under /tmp in a folder named after the build folder, so two
# build folders never share one; a leftover of an interrupted run is removed by
# the next setup.
string(SHA1 vorn_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${vorn_build_hash}" 0 12 vorn_build_hash)
set(VORN_TEST_PG_STATE "${CMAKE_BINARY_DIR}/pg-test")
set(VORN_TEST_PG_CLUSTER "/tmp/vorn-pg-${vorn_build_hash}")

set(VORN_DB_TEST_ENVIRONMENT "VORN_TEST_PG=set:${VORN_TEST_PG_STATE}" CACHE INTERNAL "")

# The setup and cleanup tests. The setup fills the template database with the
# persistence library's program (server/persistence), named here before it is
# declared: generator expressions are resolved once every target exists.
add_test(NAME pg_fixture_setup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-fixture.sh setup
                 ${VORN_TEST_PG_STATE} ${VORN_TEST_PG_CLUSTER} $<TARGET_FILE:vorn_db_template>)
set_tests_properties(pg_fixture_setup PROPERTIES
  FIXTURES_SETUP pg LABELS db TIMEOUT 300 ENVIRONMENT "${VORN_TEST_ENVIRONMENT}")
add_test(NAME pg_fixture_cleanup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/pg-test-fixture.sh cleanup
                 ${VORN_TEST_PG_STATE} ${VORN_TEST_PG_CLUSTER})
set_tests_properties(pg_fixture_cleanup PROPERTIES
  FIXTURES_CLEANUP pg LABELS db TIMEOUT 120)
