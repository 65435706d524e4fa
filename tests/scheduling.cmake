# How ctest shares the machine among the tests. scripts/test.sh runs ctest
# with two slots per core (-j twice the cores): a test that computes takes
# two slots (PROCESSORS 2, set where the tests are registered), so no more
# of them run at once than there are cores; a test that mostly waits (on a
# time-out it checks, on a served device's clock, on a peer that stays
# silent) takes one, and runs beside them. Its time in a fresh clone, where
# ctest has no times of its own yet, puts the long ones first (COST).
#
# This file sets the discovered tests (GoogleTest's); tests/CMakeLists.txt
# sets the ones it adds itself. Each row: a test, then its seconds under
# AddressSanitizer. ctest passes over a row whose test is not there (the
# preset tsan builds no kvx_tests): keep the names in step with the tests.

# Tests that wait: their processes use less than a tenth of a core.
set(kvx_waiting_tests
    "DdhostScan.ScanAndInfoOverEveryLink|14"
    "ServeDevice.SeveralDevicesBehindOneServer|11"
    "ServeDevice.EachOfSeveralDevicesKeepsItsStateFileOverARestart|7"
    "SecureHartIp.TransportFaultsEndInTheDocumentedOutcome|6"
    "HartIpClient.EachFaultEndsInTheDocumentedOutcome|5"
    "ServeDevice.TheProcessMovesInRealTime|4"
    "SecureHartIp.RefusedSessionsEndWithTheirLineAndExitStatus|3.5"
    "SerialTransport.RetriesUntilAUsableReplyAndGivesUpAfterThree|2.4"
    "DdhostSerial.UniversalCommandsOnAMultidropLineFromAMasterWrittenFromTheProtocol|2.2"
    "SerialTransport.SilenceWithTheDataLinkTimingEndsAfterFourTimesRt1|2.1"
    "ServeDevice.ClientsSayInOneLineWhenThereIsNoDevice|1.9"
    "SecureHartIp.TamperedReplayedAndMissingRecordsNeverReachTheDevice|1.3"
    "WebUnderLoad.StreamsBeyondTheLimitAreRefusedAndRequestsNeverWaitBehindThem|1.3"
    "HartIpClient.SaysWhatTheSessionInitiateGot|1.1"
    "HartIpClient.SessionRefusalsAndAbsentServersAreOneLine|1"
    "WebUnderLoad.AHeaderAndABodyHaveATimeOfTheirOwn|0.9")

# Long tests that compute.
set(kvx_long_tests
    "ParameterArrays.SubIndex1|18"
    "OnDemand.NetworkCommandsShowWhatTheInProcessDeviceShowsWithTheFewestReads|16"
    "DdhostAgreement.MenuAndReadShowTheSameValues|4.5"
    "ServeDevice.NetworkCommandsGiveWhatTheInProcessDeviceGives|3")

foreach(row IN LISTS kvx_waiting_tests kvx_long_tests)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 test)
  list(GET row 1 seconds)
  set_tests_properties("${test}" PROPERTIES COST ${seconds})
endforeach()
foreach(row IN LISTS kvx_waiting_tests)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 test)
  set_tests_properties("${test}" PROPERTIES PROCESSORS 1)
endforeach()
