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

#include "ddhost/configurations.h"
#include "ddhost/connection.h"
#include "hart/transport.h"
#include "host/configuration/configuration.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/operation/edit.h"
#include "host/operation/on_demand.h"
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
  host::MethodRunner runner(session, link, op, "en");
  host::Transcript transcript(link, runner);
  host::Editor editor(link, runner, transcript, "en");
  host::OnDemand reads(link, runner);
  editor.SetReads(&reads);
  reads.Uploaded(host::Upload(link, runner));
  const std::size_t writes = link.writes();
  ddhost::DownloadRun run =
      ddhost::PlanDeviceDownload(editor, runner, transcript, session, connection, link, config, {}, {}, "en");
  ddhost::WriteDeviceDownload(editor, session, connection, link, run);
  return DownloadNeeds{reads.used(), link.writes() - writes};
}

}  // namespace kvx::test
