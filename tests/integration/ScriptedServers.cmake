# The exported functions against scripted servers in the test's own process
# (tests/support/ScriptedServer.h): the same on Linux and under Wine.
quilvo_gtest(test_pipeline SOURCES test_pipeline.cpp LIBS quilvo_api OpenSSL::SSL)
quilvo_gtest(test_messaging SOURCES test_messaging.cpp LIBS quilvo_api OpenSSL::SSL)
quilvo_gtest(test_subaccounts SOURCES test_subaccounts.cpp LIBS quilvo_api OpenSSL::SSL)
quilvo_gtest(test_hostile_server SOURCES test_hostile_server.cpp LIBS quilvo_api OpenSSL::SSL)
quilvo_gtest(test_proxy_exchange SOURCES test_proxy_exchange.cpp LIBS quilvo_api OpenSSL::SSL)

# How far a failed request got and what is retried, over plain TCP and TLS;
# the batch's rule for rows is compiled in from the CLI's sources.
quilvo_gtest(test_request_state SOURCES test_request_state.cpp
  ${PROJECT_SOURCE_DIR}/cli/batch/RowOutcome.cpp LIBS quilvo_api quilvo_pki OpenSSL::SSL)
target_include_directories(test_request_state PRIVATE ${PROJECT_SOURCE_DIR}/cli/batch)
