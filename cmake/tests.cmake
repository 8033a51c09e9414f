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
# program that writes beside itself, as the main program's parts do. SIGNED
# signs the test program with the "own" test signer and builds the setup
# probe signed by each test signer (testing/CMakeLists.txt).
find_program(QEL_OPENSSL openssl REQUIRED)
find_program(QEL_OSSLSIGNCODE osslsigncode REQUIRED)
set(QEL_TEST_SIGNERS ${CMAKE_BINARY_DIR}/test-signers)

function(qel_add_test name)
  cmake_parse_arguments(T "OWN_PREFIX;X11;WEB;SIGNED" "" "SOURCES;LIBS;LABELS;OWN_FOLDER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(QEL_APP_RESOURCES IN_LIST T_SOURCES)
    set_source_files_properties(${QEL_APP_RESOURCES} PROPERTIES OBJECT_DEPENDS "${QEL_APP_RESOURCE_DEPENDS}")
  endif()
  target_link_libraries(${name} PRIVATE qel_test_main ${T_LIBS})
  if(T_SIGNED)
    add_dependencies(${name} test_signers)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E rm -f $<TARGET_FILE:${name}>.signed
      COMMAND ${QEL_OSSLSIGNCODE} sign -certs ${QEL_TEST_SIGNERS}/own.crt -key ${QEL_TEST_SIGNERS}/own.key
              -in $<TARGET_FILE:${name}> -out $<TARGET_FILE:${name}>.signed
      COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${name}>.signed $<TARGET_FILE:${name}>
      VERBATIM)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(env "QEL_TEST_NAME=${name}")
  if(T_OWN_PREFIX OR T_X11)
    list(APPEND env "QEL_WINE_PREFIX=${name}")
  endif()
  if(T_X11)
    list(APPEND env "QEL_WINE_X11=1")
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
# No test writes into bin: its listing from before the tests is compared with
# the one after them.
add_test(NAME bin_listing COMMAND bash ${CMAKE_SOURCE_DIR}/testing/bin_listing.sh record ${CMAKE_BINARY_DIR}/bin)
add_test(NAME bin_unchanged COMMAND bash ${CMAKE_SOURCE_DIR}/testing/bin_listing.sh check ${CMAKE_BINARY_DIR}/bin)
set_tests_properties(bin_listing PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(bin_unchanged PROPERTIES FIXTURES_CLEANUP wine)
