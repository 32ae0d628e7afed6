# vorn_add_gtest(<target> [XVFB])
#
# Registers the GoogleTest executable <target> with CTest. Suites whose name
# ends in Db, Gui, Proc or Net need that resource and get its label; all other
# suites are labelled unit. Database tests require the "pg" fixture. The
# tests of every kind but the screenshot runs below take Qt's offscreen
# platform whatever the session has: they close modal windows themselves and
# read sizes as soon as they ask for them, which only the offscreen platform
# guarantees (a developer's DISPLAY would give them a window manager that
# answers later). Their runtime folder comes from the shared GUI test main
# (tests/gui_main.cpp). With XVFB, the screenshot suites (Telas*Gui) run a
# second time on the "xvfb" fixture's X server with its window manager, as
# "xvfb:<test>", labelled gui.
include(GoogleTest)

# Environment every test gets; the database fixture adds its connection to
# VORN_DB_TEST_ENVIRONMENT (one ENVIRONMENT_MODIFICATION entry, NAME=set:VALUE).
# gtest_discover_tests flattens its PROPERTIES into one list, so a property
# holding a list loses all but its first item: each property given there gets
# one value, and the lists of modifications are set afterwards on the tests
# each discovery found (the <target>_environment.cmake CTest reads last).
set(VORN_TEST_ENVIRONMENT "TZ=America/Sao_Paulo")
set(VORN_OFFSCREEN_TEST_ENVIRONMENT "QT_QPA_PLATFORM=set:offscreen")
set(VORN_DB_TEST_ENVIRONMENT "" CACHE INTERNAL "")
set(VORN_XVFB_TEST_ENVIRONMENT "" CACHE INTERNAL "")

function(vorn_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "XVFB" "" "")
  set(common_env ${VORN_TEST_ENVIRONMENT})

  gtest_discover_tests(${target}
    TEST_FILTER "-*Db.*:*Gui.*:*Proc.*:*Net.*"
    TEST_LIST ${target}_unit_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS unit TIMEOUT 300 ENVIRONMENT "${common_env}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Db.*"
    TEST_LIST ${target}_db_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS db TIMEOUT 300 FIXTURES_REQUIRED pg
               ENVIRONMENT "${common_env}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Gui.*"
    TEST_LIST ${target}_gui_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS gui TIMEOUT 300
               ENVIRONMENT "${common_env}")

  if(arg_XVFB)
    gtest_discover_tests(${target}
      TEST_FILTER "Telas*Gui.*"
      TEST_PREFIX "xvfb:"
      TEST_LIST ${target}_xvfb_TESTS
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS gui TIMEOUT 300 FIXTURES_REQUIRED xvfb
                 ENVIRONMENT "${common_env}"
                 ENVIRONMENT_MODIFICATION "${VORN_XVFB_TEST_ENVIRONMENT}")
  endif()

  gtest_discover_tests(${target}
    TEST_FILTER "*Proc.*"
    TEST_LIST ${target}_proc_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS proc TIMEOUT 300 ENVIRONMENT "${common_env}")

  gtest_discover_tests(${target}
    TEST_FILTER "*Net.*"
    TEST_LIST ${target}_net_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS net TIMEOUT 300 ENVIRONMENT "${common_env}")

  # Read by CTest after the discovered tests (so after each kind's list is
  # set): a quoted list, which set_tests_properties keeps whole.
  set(modificacoes "")
  foreach(tipo unit db gui proc net)
    set(lista "${VORN_OFFSCREEN_TEST_ENVIRONMENT}")
    if(tipo STREQUAL "db")
      list(APPEND lista ${VORN_DB_TEST_ENVIRONMENT})
    endif()
    string(APPEND modificacoes
           "if(${target}_${tipo}_TESTS)\n"
           "  set_tests_properties(\${${target}_${tipo}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION [==[${lista}]==])\n"
           "endif()\n")
  endforeach()
  set(arquivo "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${arquivo}" "${modificacoes}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${arquivo}")
endfunction()
