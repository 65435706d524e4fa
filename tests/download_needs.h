// What a download of a configuration needs of the device, measured by
// running it with every value known: the device variables whose values it
// used (the identity, each parameter it compares, the values its checks,
// its conditions and its write order read, the values its writes used) and
// the writes it sent. The fewest transactions that carry those values
// (host::LeastReads, command 0 included) plus the writes are the minimum a
// download can send. Shared by the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "ddhost/connection.h"
#include "hart/transport.h"
#include "host/configuration/configuration.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
#include "host/operation/operation.h"
#include "host/operation/upload.h"

namespace kvx::test {

struct DownloadNeeds {
  std::set<std::string, std::less<>> values;  // the device variables the download used
  std::size_t writes = 0;                     // the write transactions it sent
  // The fewest transactions that carry `values`, plus the writes.
  std::size_t Minimum(host::Descriptions& descriptions) const {
    return host::LeastReads(descriptions, values).size() + writes;
  }
};

// Downloads `config` through `transport` after the full upload and tells
// what the download used (the device behind `transport` takes the writes).
inline DownloadNeeds NeedsOfDownload(host::Session& session, std::unique_ptr<hart::Transport> transport,
                                     const host::Configuration& config) {
  ddhost::Connection connection(std::move(transport), ddhost::LinkOptions{});
  host::HartLink link(session, connection.transport());
  connection.Prepare(link, "en", nullptr);
  host::ScriptedOperator op({});
  host::Operation operation(session, link, connection, op, "en");
  operation.Start(false);
  const std::size_t writes = link.writes();
  host::DownloadRun run = operation.PlanDownload(config, {}, {});
  operation.Download(run);
  return DownloadNeeds{operation.reads().used(), link.writes() - writes};
}

}  // namespace kvx::test
