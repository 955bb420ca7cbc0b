# The library against a simulator started outside the test by scripts/with-sim
# (on Linux and under Wine alike): one simulator, and one process, per case.
function(quilvo_with_sim_cases program suite)
  foreach(_case ${ARGN})
    add_test(NAME ${suite}.${_case}
             COMMAND ${_with_sim} ${QUILVO_TEST_EMULATOR} $<TARGET_FILE:${program}>
                     --gtest_filter=${suite}.${_case})
    set_tests_properties(${suite}.${_case} PROPERTIES
      TIMEOUT 120 FAIL_REGULAR_EXPRESSION "0 tests" ${QUILVO_TEST_OUTCOME}
      ENVIRONMENT "${QUILVO_TEST_ENVIRONMENT}")
  endforeach()
endfunction()

add_executable(test_external_sim test_external_sim.cpp)
target_include_directories(test_external_sim PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_external_sim PRIVATE quilvo_api GTest::gtest GTest::gtest_main
                      Threads::Threads)
quilvo_with_sim_cases(test_external_sim ExternalSimTest
  NineOperationsFillTheirRecordsWithChineseTexts
  TheLogIsWrittenInUtf8InTheWorkingDirectory KeptConnectionsAndResumedSessions)
# The shared library itself from many host threads against that simulator.
add_executable(test_host_threads_sim test_host_threads_sim.cpp)
target_include_directories(test_host_threads_sim PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_host_threads_sim PRIVATE QuilvoRestSDK OpenSSL::SSL OpenSSL::Crypto
                      GTest::gtest GTest::gtest_main Threads::Threads)
quilvo_with_sim_cases(test_host_threads_sim HostThreadsSim
  EveryLogLineIsWholeOverFreshAndKeptTls
  TheLogFunctionTakesWholeLinesOneAtATimeFromEightThreads
  SettingsChangedWhileCallsRunNeitherCrashNorMix)
