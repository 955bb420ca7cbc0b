# The library against a simulator started outside the test by scripts/with-sim
# (on Linux and under Wine alike): one simulator, and one process, per case.
add_executable(test_external_sim test_external_sim.cpp)
target_include_directories(test_external_sim PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_external_sim PRIVATE quilvo_api GTest::gtest GTest::gtest_main
                      Threads::Threads)
foreach(_case NineOperationsFillTheirRecordsWithChineseTexts
              TheLogIsWrittenInUtf8InTheWorkingDirectory KeptConnectionsAndResumedSessions)
  add_test(NAME ExternalSimTest.${_case}
           COMMAND ${_with_sim} ${QUILVO_TEST_EMULATOR} $<TARGET_FILE:test_external_sim>
                   --gtest_filter=ExternalSimTest.${_case})
  set_tests_properties(ExternalSimTest.${_case} PROPERTIES
    TIMEOUT 120 FAIL_REGULAR_EXPRESSION "0 tests" ${QUILVO_TEST_OUTCOME}
    ENVIRONMENT "${QUILVO_TEST_ENVIRONMENT}")
endforeach()
# The shared library itself from many host threads against that simulator.
add_executable(test_host_threads_sim test_host_threads_sim.cpp)
target_include_directories(test_host_threads_sim PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_host_threads_sim PRIVATE QuilvoRestSDK OpenSSL::SSL OpenSSL::Crypto
                      GTest::gtest GTest::gtest_main Threads::Threads)
foreach(_case EveryLogLineIsWholeOverFreshAndKeptTls
              TheLogFunctionTakesWholeLinesOneAtATimeFromEightThreads
              SettingsChangedWhileCallsRunNeitherCrashNorMix)
  add_test(NAME HostThreadsSim.${_case}
           COMMAND ${_with_sim} ${QUILVO_TEST_EMULATOR} $<TARGET_FILE:test_host_threads_sim>
                   --gtest_filter=HostThreadsSim.${_case})
  set_tests_properties(HostThreadsSim.${_case} PROPERTIES
    TIMEOUT 120 FAIL_REGULAR_EXPRESSION "0 tests" ${QUILVO_TEST_OUTCOME}
    ENVIRONMENT "${QUILVO_TEST_ENVIRONMENT}")
endforeach()
