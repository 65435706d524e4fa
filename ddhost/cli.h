// The ddhost command line: options, commands and exit statuses.
#pragma once

#include <ostream>

namespace kvx::ddhost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitRequestFailed = 2;
// The device did not answer or the connection failed.
inline constexpr int kExitNoAnswer = 4;

// Runs ddhost with the given arguments; writes the output to `out` and the
// error lines to `err`; returns the exit status. Never throws.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace kvx::ddhost
