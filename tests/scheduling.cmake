# How ctest shares the machine among the tests. A test that computes needs
# one of the machine's cores (the resource "cpus"); scripts/test.sh gives
# ctest as many as there are (--resource-spec-file), so no more of them run
# at once. A test that mostly waits (on a time-out it checks, on a served
# device's clock, on a peer that stays silent) needs one of four "waits"
# instead: it runs beside them. Without a resource file, ctest runs its -j
# tests at once, whatever they need. The seconds put the long tests first in
# a fresh clone, where ctest has no times of its own yet (COST).
#
# tests/CMakeLists.txt reads these lists. Each row: a test, then its seconds
# under AddressSanitizer. A row that names no test has no effect: keep the
# names in step with the tests.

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
    "ParameterArrays.SubIndex1|14"
    "OnDemand.NetworkCommandsShowWhatTheInProcessDeviceShowsWithTheFewestReads|16"
    "DdhostAgreement.MenuAndReadShowTheSameValues|4.5"
    "ServeDevice.NetworkCommandsGiveWhatTheInProcessDeviceGives|3")
