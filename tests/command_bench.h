// A ddhost command run in the test's own process, set up as the command
// line sets it up: a connection over the given transport, made ready with
// its link, and the command's streams and context.
#pragma once

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "ddhost/command.h"
#include "ddhost/connection.h"
#include "hart/transport.h"
#include "host/core/session.h"
#include "host/link/hart_link.h"

namespace kvx::test {

struct CommandBench {
  CommandBench(host::Session& session, std::unique_ptr<hart::Transport> transport,
               std::vector<host::Assignment> sets = {})
      : connection(std::move(transport), ddhost::LinkOptions{}),
        link(session, connection.transport()),
        context{.session = session,
                .connection = connection,
                .link = link,
                .sets = std::move(sets),
                .in = in,
                .out = out,
                .shown = err} {
    connection.Prepare(link, "en", nullptr);
  }

  ddhost::Connection connection;
  host::HartLink link;
  std::istringstream in;
  std::ostringstream out, err;
  const ddhost::CommandContext context;
};

}  // namespace kvx::test
