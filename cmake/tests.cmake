# Tests run only in the x64 build, under Wine (CMAKE_CROSSCOMPILING_EMULATOR
# is set by the test command). The x86 build compiles them all the same.
enable_testing()

# qel_add_test(<name> SOURCES ... [LIBS ...] [OWN_PREFIX] [X11] [WEB] [LABELS ...])
# OWN_PREFIX gives the test a Wine prefix (registry, per-user folders, the
# cross-process flag) that no other test of the run touches. X11 gives it such
# a prefix whose windows are drawn on an X server of its own (screenshots).
# WEB starts a web stand-in of its own for the test (testing/web) and names
# it in QEL_WEB_PORT and QEL_WEB_HOST. OWN_FOLDER [items...] runs the test
# program from a copy in a folder of its own, with its libraries and the
# named files and folders of bin (see testing/support/program_copy.h): for a
# program that writes beside itself, as the main program's parts do.
function(qel_add_test name)
  cmake_parse_arguments(T "OWN_PREFIX;X11;WEB" "" "SOURCES;LIBS;LABELS;OWN_FOLDER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qel_test_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QEL_TEST_NAME=${name}")
  if(T_OWN_PREFIX)
    set(env "QEL_WINE_PREFIX=${name}")
  endif()
  if(T_X11)
    set(env "QEL_WINE_PREFIX=${name};QEL_WINE_X11=1")
  endif()
  if(DEFINED T_OWN_FOLDER OR "OWN_FOLDER" IN_LIST T_KEYWORDS_MISSING_VALUES)
    # The trailing comma keeps the value set when no item is named.
    string(JOIN "," items ${T_OWN_FOLDER})
    list(APPEND env "QEL_TEST_OWN_FOLDER=${items},")
  endif()
  if(T_WEB)
    list(APPEND env "QEL_WEB_STANDIN=1")
    add_dependencies(${name} web_files)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}" FIXTURES_REQUIRED wine LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()

# What the main program's parts find beside themselves, for the OWN_FOLDER of
# a test that runs them.
set(QEL_APP_FOLDER_ITEMS skin drv wdj tobrelin_market.apk phone_agent.exe)

add_test(NAME wine_bench_up COMMAND ${CMAKE_SOURCE_DIR}/tools/wine/bench.sh up)
add_test(NAME wine_bench_down COMMAND ${CMAKE_SOURCE_DIR}/tools/wine/bench.sh down)
set_tests_properties(wine_bench_up PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_bench_down PROPERTIES FIXTURES_CLEANUP wine)
