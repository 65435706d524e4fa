// The ddhost command line: options, commands and exit statuses.
#pragma once

#include <ostream>

#include "host/core/error.h"

namespace kvx::ddhost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = host::ExitStatus(host::ErrorCategory::BadInput);
inline constexpr int kExitRequestFailed = host::ExitStatus(host::ErrorCategory::RequestFailed);
// the device refused a request, or a method aborted
inline constexpr int kExitRefused = host::ExitStatus(host::ErrorCategory::Refused);
// the device did not answer, or the connection failed
inline constexpr int kExitNoAnswer = host::ExitStatus(host::ErrorCategory::NoAnswer);
// a fault of ddhost itself
inline constexpr int kExitInternal = host::ExitStatus(host::ErrorCategory::Internal);

// What the exit statuses mean, as `ddhost help exit-status` and --help tell.
extern const char* const kExitStatusHelp;

// Runs ddhost with the given arguments; writes the output to `out` and the
// error lines to `err`; returns the exit status. Never throws.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Inside a catch block: writes the exception being handled as one error
// line to `err` and returns the exit status of its category (70 for an
// exception that is none of the host's: an internal error).
int ReportFailure(std::ostream& err);

}  // namespace kvx::ddhost
