// Several hosts at once: each thread opens its own session (its own
// component model, kernel, records and simulated device) over the one
// shared component library, and does what a host does while it browses a
// device: registers every item, computes every record, reads its identity
// and runs a method body that talks to the device. Every thread must see
// exactly what a single host sees alone. Built with ThreadSanitizer (the
// preset `tsan`), the run must also be free of data races.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "host/presentation/json.h"
#include "model/tagged.h"

namespace kvx::host {
namespace {

using device::DefaultState;
using device::Device;

// Everything one host learns, as one text: the identity, every record and
// the operations and frames of a current-output trim.
std::string Browse() {
  auto session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  Json doc = Json::object();
  doc["identity"] = IdentityJson(session->ReadIdentity());
  Json records = Json::array();
  for (const auto& item : session->items()) records.push_back(OutcomeJson(session->Compute(item), false));
  doc["records"] = std::move(records);

  Device device(*session, DefaultState());
  device::InProcess transport(device);
  HartLink link(*session, transport);
  ScriptedOperator op({"ok", "ok", "4.02"});
  MethodRunner runner(*session, link, op, "en");
  session->values()["CURROUTPADJSEL"] = Tagged::Byte(1);
  doc["aborted"] = runner.Run("TrimmCurrOutp1").aborted;
  Json ops = Json::array();
  for (const auto& o : runner.ops()) ops.push_back({o.op, o.args});
  doc["ops"] = std::move(ops);
  Json frames = Json::array();
  for (const auto& e : link.exchanges()) frames.push_back({e.command, e.request, e.reply});
  doc["frames"] = std::move(frames);
  return DumpJson(doc);
}

TEST(Concurrency, HostsInSeveralThreadsSeeWhatOneHostSees) {
  const std::string alone = Browse();
  ASSERT_NE(alone.find("TrimmCurrOutp1"), std::string::npos);

  constexpr std::size_t kThreads = 4;
  constexpr int kRounds = 2;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::string> failures(kThreads);
  {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &seen, &failures] {
        try {
          for (int r = 0; r < kRounds; ++r) seen[t].push_back(Browse());
        } catch (const std::exception& e) {
          failures[t] = e.what();
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kRounds)) << "thread " << t;
    for (const auto& text : seen[t]) EXPECT_TRUE(text == alone) << "thread " << t << " saw something else";
  }
}

}  // namespace
}  // namespace kvx::host
