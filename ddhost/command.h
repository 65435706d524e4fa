// What every command against the device works with besides its own
// options.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "ddhost/connection.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"

namespace kvx::ddhost {

// What a command against the device works with besides its own options.
struct CommandContext {
  host::Session& session;
  // The device and the link to it, which Connection::Prepare made ready;
  // the connection's capture file (if any) receives every frame exchanged,
  // however the command ends, except after bad input.
  Connection& connection;
  host::HartLink& link;
  std::vector<host::Assignment> sets{};  // --set, over the device's values
  std::string lang = "en";
  std::istream& in;               // the operator's answers
  std::ostream& out;              // the command's output
  std::ostream& shown;            // the operator's dialogs and the lines of trouble
  std::function<void()> ready{};  // the command's own work starts (after the device's values)
};

}  // namespace kvx::ddhost
