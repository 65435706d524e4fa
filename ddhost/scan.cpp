#include "ddhost/scan.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ddhost/cli.h"
#include "ddhost/device_commands.h"
#include "hart/bytes.h"
#include "hart/frame.h"
#include "hart/identity.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

using host::Json;

constexpr std::size_t kPackedTagBytes = 6;

struct Found {
  std::uint8_t address = 0;
  hart::DeviceIdentity id;
  std::optional<std::string> tag{};
  std::string tag_error{};  // why the tag was not read
};

// Why a send gave no usable answer, for people.
std::string Why(const host::SendResult& r) {
  if (!r.answered()) return r.failure;
  return r.gave_up.empty() ? "response code " + std::to_string(r.response_code) : r.gave_up;
}

// "1 to 63, 65": the addresses in runs.
std::string Runs(const std::vector<std::uint8_t>& addresses) {
  std::string text;
  for (std::size_t i = 0; i < addresses.size();) {
    std::size_t j = i;
    while (j + 1 < addresses.size() && addresses[j + 1] == addresses[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(addresses[i]);
    if (j > i) text += (j == i + 1 ? ", " : " to ") + std::to_string(addresses[j]);
    i = j + 1;
  }
  return text;
}

// The addresses that answered with errors, grouped by what they said, in
// the order the first of each said it.
class Errors {
 public:
  void Add(std::uint8_t address, std::string what) {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == what; });
    if (it == groups_.end()) it = groups_.insert(groups_.end(), {std::move(what), {}});
    it->second.push_back(address);
  }
  bool empty() const { return groups_.empty(); }
  // One line: "polling addresses that answered with errors: 1 to 63: WHAT".
  std::string Line() const {
    std::size_t count = 0;
    for (const auto& g : groups_) count += g.second.size();
    std::string line = count == 1 ? "the polling address that answered with an error: "
                                  : "polling addresses that answered with errors: ";
    for (std::size_t i = 0; i < groups_.size(); ++i)
      line += (i == 0 ? "" : "; ") + Runs(groups_[i].second) + ": " + groups_[i].first;
    return line;
  }

 private:
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> groups_;
};

std::string Line(const Found& f) {
  std::string line =
      "address " + std::to_string(f.address) + ": " + hart::ManufacturerText(f.id.manufacturer) +
      ", expanded device type " + hart::HexNumber(f.id.expanded_device_type, 4) + ", device revision " +
      std::to_string(f.id.device_revision) + ", device id " + hart::HexNumber(f.id.device_id, 6);
  return line + (f.tag ? ", tag " + *f.tag : ", tag not read: " + f.tag_error);
}

Json DeviceJson(const Found& f) {
  Json d = Json::object();
  d["address"] = f.address;
  d["manufacturerId"] = f.id.manufacturer;
  auto name = hart::ManufacturerName(f.id.manufacturer);
  d["manufacturer"] = name ? Json(std::string(*name)) : Json(nullptr);
  d["expandedDeviceType"] = f.id.expanded_device_type;
  d["deviceRevision"] = f.id.device_revision;
  d["deviceId"] = f.id.device_id;
  d["universalRevision"] = f.id.universal_revision;
  d["tag"] = f.tag ? Json(*f.tag) : Json(nullptr);
  d["error"] = f.tag ? Json(nullptr) : Json("tag not read: " + f.tag_error);
  return d;
}

}  // namespace

void AddScanCommand(CLI::App& app, ScanOptions& opt) {
  opt.command = app.add_subcommand(
      "scan", "poll the polling addresses 0 to 63 with command 0; one line per device that answers");
  opt.command->add_flag("--json", opt.json, "JSON output");
  opt.command->footer(
      "Example: ddhost --device hartip://127.0.0.1:5094 scan\n"
      "Each address waits 500 ms over HART-IP (a serial link: its response time-out) and is polled\n"
      "once, unless --timeout or --retries say otherwise. Exit status 0 when a device answers, 3 when\n"
      "addresses answered with errors only, 4 when nothing answers.");
}

int Scan(Connection& connection, host::HartLink& link, const Patience& poll, bool json, OutputFile* capture,
         std::ostream& out, std::ostream& err) {
  std::vector<Found> found;
  Errors errors;
  try {
    for (std::uint8_t address = 0; address <= hart::kMaxPollingAddress && link.lost().empty(); ++address) {
      connection.SetPatience(poll);
      const host::SendResult r = link.Poll(address);
      if (!link.lost().empty()) break;
      const std::optional<std::vector<std::uint8_t>> data = LastReplyData(link);
      if (!r.answered()) {
        // Silence is an empty address; a reply that came but cannot be
        // used (a communication error, a malformed frame) is noted.
        if (!link.exchanges().empty() && !link.exchanges().back().reply.empty())
          errors.Add(address, r.failure);
        continue;
      }
      if (Refused(r)) {
        errors.Add(address, "the device refused command 0 (" + Why(r) + ")");
        continue;
      }
      const auto id = data ? hart::ParseIdentity(*data) : std::nullopt;
      if (!id) {
        errors.Add(address, "the reply to command 0 holds no identity");
        continue;
      }
      Found f{.address = address, .id = *id};
      // The tag, with the link's usual patience: the device is there.
      connection.SetPatience(std::nullopt);
      const host::SendResult t = link.Send(hart::kReadTagDescriptorDate);
      const auto tag = LastReplyData(link);
      if (t.answered() && !Refused(t) && tag && tag->size() >= kPackedTagBytes) {
        f.tag = hart::UnpackAscii(std::span(*tag).first(kPackedTagBytes));
      } else {
        f.tag_error = Why(t);
      }
      // A line as soon as the device is known: a scan over a modem takes a while.
      if (!json) out << Line(f) << '\n' << std::flush;
      found.push_back(std::move(f));
    }
  } catch (...) {
    connection.Finish(link, capture);
    throw;
  }
  connection.Finish(link, capture);
  if (json) {
    Json devices = Json::array();
    for (const auto& f : found) devices.push_back(DeviceJson(f));
    Json doc = Json::object();
    doc["device"] = connection.uri().text;
    doc["devices"] = std::move(devices);
    out << host::DumpJson(doc) << '\n';
  }
  if (!errors.empty()) err << "ddhost: " << errors.Line() << '\n';
  if (!link.lost().empty()) throw LinkFailure(link.lost());
  // A device found is what a scan is for; errors alone mean something
  // answered; nothing at all is no device.
  if (!found.empty()) return kExitOk;
  if (!errors.empty()) return kExitRefused;
  err << "ddhost: no device answered at the polling addresses 0 to 63 of " << connection.uri().text << '\n';
  return kExitNoAnswer;
}

}  // namespace kvx::ddhost
