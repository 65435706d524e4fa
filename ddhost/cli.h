// The ddhost command line: options, commands and exit statuses.
#pragma once

#include <ostream>

namespace kvx::ddhost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitRequestFailed = 2;
inline constexpr int kExitRefused = 3;   // the device refused a request, or a method aborted
inline constexpr int kExitNoAnswer = 4;  // the device did not answer, or the connection failed

// What the exit statuses mean, as `ddhost help exit-status` and --help tell.
extern const char* const kExitStatusHelp;

// Runs ddhost with the given arguments; writes the output to `out` and the
// error lines to `err`; returns the exit status. Never throws.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kvx::ddhost
