// `ddhost scan`: the devices behind the connection. It polls the polling
// addresses 0 to 63 with command 0 as a short frame and, for each device
// that answers, reads its tag with command 13 as a long frame. It reads the
// universal commands by their own layout, so the description need not fit
// the devices it finds.
//
// Time-outs: a poll waits a short time and is not sent again (kScanWait,
// one send), unless --timeout or --retries say otherwise; command 13 to a
// device that answered takes the link's usual time-outs and retries.
#pragma once

#include <chrono>
#include <ostream>

#include "ddhost/cli_fwd.h"
#include "ddhost/connection.h"
#include "ddhost/output_file.h"
#include "host/link/hart_link.h"

namespace kvx::ddhost {

struct ScanOptions {
  bool json = false;
  CLI::App* command = nullptr;
};

// Adds the command to the command line.
void AddScanCommand(CLI::App& app, ScanOptions& opt);

// How long a poll waits over HART-IP when --timeout does not say.
inline constexpr std::chrono::milliseconds kScanWait{500};

// Polls every address over `link` (each poll as `poll` says), prints one
// line per device found on `out` (JSON: one document at the end) and notes
// on `err`, and writes the capture (null: none) however the scan ends.
// The addresses that answered with errors (a refusal, a communication
// error, a malformed reply) go into one line on `err` at the end. Returns
// the exit status: 0 with a device found, 3 when addresses answered with
// errors only, 4 when nothing answered. Throws LinkFailure when the link
// fails (what was found and the errors are printed first).
int Scan(Connection& connection, host::HartLink& link, const Patience& poll, bool json, OutputFile* capture,
         std::ostream& out, std::ostream& err);

}  // namespace kvx::ddhost
