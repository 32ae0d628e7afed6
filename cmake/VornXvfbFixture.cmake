# The display fixture: one virtual X server with a window manager for each
# ctest run, started by the "xvfb" setup test and stopped by its cleanup test
# (scripts/xvfb-test-fixture.sh). The screenshot suites run a second time on
# it (vorn_add_gtest's XVFB), named "xvfb:<suite>.<test>"; VORN_TEST_XVFB
# names the folder of the runs' state folders, where the shared GUI test main
# reads its run's display (tests/gui_main.cpp).
set(VORN_TEST_XVFB_STATE "${CMAKE_BINARY_DIR}/xvfb-test")

set(VORN_XVFB_TEST_ENVIRONMENT "VORN_TEST_XVFB=set:${VORN_TEST_XVFB_STATE}" CACHE INTERNAL "")

add_test(NAME xvfb_fixture_setup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/xvfb-test-fixture.sh setup ${VORN_TEST_XVFB_STATE})
set_tests_properties(xvfb_fixture_setup PROPERTIES FIXTURES_SETUP xvfb LABELS gui TIMEOUT 120)
add_test(NAME xvfb_fixture_cleanup
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/xvfb-test-fixture.sh cleanup ${VORN_TEST_XVFB_STATE})
set_tests_properties(xvfb_fixture_cleanup PROPERTIES FIXTURES_CLEANUP xvfb LABELS gui TIMEOUT 60)
