# vorn_add_gtest(<target> [XVFB])
#
# Registers the GoogleTest executable <target> with CTest. Suites whose name
# ends in Db, Gui, Proc or Net need that resource and get its label; all other
# suites are labelled unit. Database tests require the "pg" fixture. GUI tests
# pick Qt's offscreen platform and their runtime folder in the shared GUI test
# main (tests/gui_main.cpp), since a property can carry only one variable here.
# With XVFB, the screenshot suites (Telas*Gui) run a second time on the
# "xvfb" fixture's X server with its window manager, as "xvfb:<test>",
# labelled gui.
include(GoogleTest)

# Environment every test gets; the database fixture adds its connection to
# VORN_DB_TEST_ENVIRONMENT (one ENVIRONMENT_MODIFICATION entry, NAME=set:VALUE).
# gtest_discover_tests flattens its PROPERTIES into one list, so a property
# holding a list loses all but its first item: each property gets one value.
set(VORN_TEST_ENVIRONMENT "TZ=America/Sao_Paulo")
set(VORN_DB_TEST_ENVIRONMENT "" CACHE INTERNAL "")
set(VORN_XVFB_TEST_ENVIRONMENT "" CACHE INTERNAL "")

function(vorn_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "XVFB" "" "")
  set(common_env ${VORN_TEST_ENVIRONMENT})

  gtest_discover_tests(${target}
    TEST_FILTER "-*Db.*:*Gui.*:*Proc.*:*Net.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit TIMEOUT 300 ENVIRONMENT "${common_env}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Db.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS db TIMEOUT 300 FIXTURES_REQUIRED pg
               ENVIRONMENT "${common_env}"
               ENVIRONMENT_MODIFICATION "${VORN_DB_TEST_ENVIRONMENT}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Gui.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS gui TIMEOUT 300
               ENVIRONMENT "${common_env}")

  if(arg_XVFB)
    gtest_discover_tests(${target}
      TEST_FILTER "Telas*Gui.*"
      TEST_PREFIX "xvfb:"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS gui TIMEOUT 300 FIXTURES_REQUIRED xvfb
                 ENVIRONMENT "${common_env}"
                 ENVIRONMENT_MODIFICATION "${VORN_XVFB_TEST_ENVIRONMENT}")
  endif()

  gtest_discover_tests(${target}
    TEST_FILTER "*Proc.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS proc TIMEOUT 300 ENVIRONMENT "${common_env}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Net.*"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS net TIMEOUT 300 ENVIRONMENT "${common_env}")
endfunction()
