// `ddhost scan` and `ddhost info`: the real program against the in-process
// device and against `serve-device` over HART-IP on 127.0.0.1 (a port the
// server chose, the server stopped by the test), and the scan over a loop
// of several devices behind one transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost/scan.h"
#include "device/device.h"
#include "hart/frame.h"
#include "hart/identity.h"
#include "host/core/session.h"
#include "tests/ddhost_process.h"
#include "tests/serve_device.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// The device of these tests: at polling address 5, a tag of its own,
// configuration changed and two transmitter-specific status bits set. At
// an address other than 0 the device is in multidrop mode: its loop
// current is parked at 4 mA, fixed (device status 0x08).
constexpr const char* kState =
    R"({"polling_address": 5, "tag": "FT-205", "device_status": 64, "xmtr_specific_status_0": 129})";
const std::string kFound =
    "address 5: Brantell, expanded device type 0x1143, device revision 3, device id 0x0012d4, tag FT-205\n";

std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The same commands give the same output over every link (the link's name
// aside); the device is not at the polling addresses before 5 nor at 3.
TEST(DdhostScan, ScanAndInfoOverEveryLink) {
  TempDir dir;
  const std::string state = dir.Write("state.json", kState).string();
  // The served device stands still, as the in-process one does: the output
  // is the same over every link.
  ServeDevice server({"--state-file", state, "--process", "off"});
  ASSERT_FALSE(server.port().empty()) << server.err();
  const std::map<std::string, std::vector<std::string>> links = {
      {"sim", {"--state", state}},
      // Short waits: the silent addresses take 64 of them.
      {"udp", {"--device", server.Uri(false), "--timeout", "100"}},
      {"tcp", {"--device", server.Uri(true), "--timeout", "100"}},
  };
  const std::vector<std::string> info_lines = {
      "manufacturer          Brantell\n",
      "model                 CORVAN51\n",
      "polling address       5\n",
      "tag                   FT-205\n",
      "primary value         12.500000 m³/h (VOLUME FLOW)\n",
      "loop current          4.000000 mA\n",
      "percent of range      25.00 %\n",
      "status                Device status: A modification has been made to the configuration of the field "
      "device\n"
      "                      Device status: Field device has more status available\n"
      "                      Device status: Analog output 1 and its digital representation are in fixed "
      "mode, and not responsive to input changes\n"
      "                      STATUS 0: COM HW-ROM/RAM\n"
      "                      STATUS 0: CRITICAL FAIL\n",
  };
  const struct {
    std::string link;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;  // lines the output holds
    std::string err;               // what the error stream holds
  } cases[] = {
      {"sim", {"scan"}, 0, {kFound}, ""},
      {"udp", {"scan"}, 0, {kFound}, ""},
      {"tcp", {"scan", "--json"}, 0, {R"("tag": "FT-205")"}, ""},
      {"sim", {"--address", "5", "info"}, 0, info_lines, ""},
      {"udp", {"--address", "5", "info"}, 0, info_lines, ""},
      {"tcp",
       {"--address", "5", "--lang", "de", "info"},
       0,
       {"primary value         12.500000 m³/h (VOLUMENFLUSS)\n",
        "status                Gerätestatus: Die Konfiguration des Feldgeräts wurde geändert\n"},
       ""},
      {"sim", {"--address", "3", "info"}, 4, {}, "no device answers at polling address 3 of sim"},
      {"tcp",
       {"--address", "3", "info", "--json"},
       4,
       {},
       "no device answers at polling address 3 of hartip+tcp"},
      {"sim", {"--address", "3", "scan"}, 1, {}, "scan polls every polling address: --address is not for it"},
  };
  std::map<std::string, std::string> first_info;
  for (const auto& c : cases) {
    std::vector<std::string> args = links.at(c.link);
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.link + " " + testing::PrintToString(c.args));
    const Result r = Ddhost(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const auto& line : c.out) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
    if (c.args == std::vector<std::string>{"scan"}) {
      EXPECT_EQ(r.out, kFound);
    }
    if (c.args == std::vector<std::string>{"--address", "5", "info"}) {
      // What info shows does not depend on the link.
      auto [it, first] = first_info.emplace("info", r.out);
      if (!first) {
        EXPECT_EQ(r.out, it->second);
      }
    }
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST(DdhostScan, JsonShapes) {
  TempDir dir;
  const std::string state = dir.Write("state.json", kState).string();
  const Result scan = Ddhost({"--state", state, "scan", "--json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  const json s = json::parse(scan.out);
  EXPECT_EQ(Keys(s), (std::set<std::string>{"device", "devices"}));
  EXPECT_EQ(s["device"], "sim");
  ASSERT_EQ(s["devices"].size(), 1u);
  EXPECT_EQ(s["devices"][0], json::parse(R"({"address": 5, "manufacturerId": 17, "manufacturer": "Brantell",
      "expandedDeviceType": 4419, "deviceRevision": 3, "deviceId": 4820, "universalRevision": 5,
      "tag": "FT-205", "error": null})"));

  const Result info = Ddhost({"--state", state, "info", "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const json i = json::parse(info.out);
  EXPECT_EQ(Keys(i), (std::set<std::string>{"device", "pollingAddress", "descriptionFits", "misfit",
                                            "identity", "texts", "primaryValue", "loopCurrent",
                                            "percentOfRange", "status", "errors"}));
  EXPECT_EQ(i["pollingAddress"], nullptr);  // the in-process device is reached by its long address
  EXPECT_EQ(i["descriptionFits"], true);
  EXPECT_EQ(i["identity"]["manufacturer"], "Brantell");
  EXPECT_EQ(i["identity"]["model"], "CORVAN51");
  EXPECT_EQ(Keys(i["texts"]), (std::set<std::string>{"tag", "descriptor", "date", "message"}));
  EXPECT_EQ(i["texts"]["date"]["text"], "2024-03-15");
  EXPECT_EQ(i["primaryValue"], json::parse(R"({"name": "MEASVARVOLFLOW", "label": "VOLUME FLOW",
      "value": {"f64": 12.5}, "text": "12.500000", "unit": "m³/h"})"));
  EXPECT_EQ(i["loopCurrent"]["unit"], "mA");
  EXPECT_EQ(i["percentOfRange"]["text"], "25.00");
  EXPECT_EQ(i["status"], json::parse(R"([
      {"name": "device_status", "label": "Device status", "mask": 64,
       "text": "A modification has been made to the configuration of the field device"},
      {"name": "device_status", "label": "Device status", "mask": 16,
       "text": "Field device has more status available"},
      {"name": "device_status", "label": "Device status", "mask": 8,
       "text": "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes"},
      {"name": "xmtr_specific_status_0", "label": "STATUS 0", "mask": 128, "text": "COM HW-ROM/RAM"},
      {"name": "xmtr_specific_status_0", "label": "STATUS 0", "mask": 1, "text": "CRITICAL FAIL"}])"));
  EXPECT_EQ(i["errors"], json::array());
}

// A device the description does not fit: info reads what the universal
// commands carry (the primary value by the layout of command 1 or 3), says so,
// and shows the transmitter-specific bits without the description's words.
TEST(DdhostScan, InfoOnADeviceTheDescriptionDoesNotFit) {
  TempDir dir;
  const std::string state =
      dir.Write("state.json", R"({"transmitter_revision": 9, "xmtr_specific_status_3": 2})").string();
  const Result r = Ddhost({"--state", state, "info"});
  // Everything info shows was read: exit status 0.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the description does not fit this device"), std::string::npos) << r.err;
  for (const std::string line :
       {"device revision       9\n", "tag                   FT-101\n",
        "primary value         12.5 unit code 19 (primary variable)\n", "loop current          8.000000 mA\n",
        "                      additional status byte 3: 0x02\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_EQ(r.out.find("model"), std::string::npos) << r.out;
  const Result scan = Ddhost({"--state", state, "scan"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("device revision 9, "), std::string::npos) << scan.out;
}

// Several devices on one loop, a station that answers with garbage, and a
// loop where nobody answers.
class Loop final : public hart::Transport {
 public:
  std::vector<device::Device*> devices;
  std::uint8_t garbled_address = 0xFF;

  hart::Reply Exchange(std::span<const std::uint8_t> request) override {
    auto frame = hart::Decode(request);
    if (frame.frame && frame.frame->form == hart::AddressForm::Short &&
        (frame.frame->address[0] & hart::kMaxPollingAddress) == garbled_address)
      return hart::Reply::Answer({0xFF, 0x06, 0x00});
    for (auto* d : devices) {
      if (auto reply = d->Handle(request)) return hart::Reply::Answer(*reply);
    }
    return hart::Reply::Timeout({});
  }
};

struct Scanned {
  int status;
  std::string out, err;
};

Scanned ScanLoop(host::Session& session, std::unique_ptr<Loop> loop, bool json = false) {
  ddhost::Connection connection(std::move(loop), ddhost::LinkOptions{});
  host::HartLink link(session, connection.transport());
  std::ostringstream out, err;
  const int status = ddhost::Scan(connection, link, {}, json, nullptr, out, err);
  return {status, out.str(), err.str()};
}

TEST(DdhostScan, EveryDeviceOnALoop) {
  auto session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  auto state = [](int address, int id, int manufacturer, const char* tag) {
    host::Values v = device::DefaultState();
    v["polling_address"] = Tagged::I32(address);
    v["device_id"] = Tagged::I32(id);
    v["manufacturer_id"] = Tagged::I32(manufacturer);
    v["tag"] = Tagged::Text(tag);
    return v;
  };
  device::Device first(*session, state(2, 0x101, 17, "FT-A"));
  device::Device second(*session, state(63, 0x202, 200, "FT-B"));  // a code the table lacks
  auto loop = std::make_unique<Loop>();
  loop->devices = {&first, &second};
  loop->garbled_address = 9;
  const Scanned s = ScanLoop(*session, std::move(loop));
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(
      s.out,
      "address 2: Brantell, expanded device type 0x1143, device revision 3, device id 0x000101, tag FT-A\n"
      "address 63: unknown manufacturer 0xC8, expanded device type 0xc843, device revision 3, device id "
      "0x000202, tag FT-B\n");
  EXPECT_EQ(s.err.rfind("ddhost: the polling address that answered with an error: 9: malformed reply", 0), 0u)
      << s.err;
  EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;

  const Scanned none = ScanLoop(*session, std::make_unique<Loop>(), true);
  EXPECT_EQ(none.status, 4);
  EXPECT_EQ(json::parse(none.out)["devices"], json::array());
  EXPECT_EQ(none.err, "ddhost: no device answered at the polling addresses 0 to 63 of (given transport)\n");
}

TEST(HartIdentity, ReadsCommandZeroByItsUniversalRevision) {
  // Revision 5: the manufacturer is the high byte of the expanded device type.
  const std::vector<std::uint8_t> rev5 = {254, 0x11, 0x43, 5, 5, 3, 4, 0x09, 0, 0x00, 0x12, 0xd4};
  auto id = hart::ParseIdentity(rev5);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->manufacturer, 0x11);
  EXPECT_EQ(id->expanded_device_type, 0x1143);
  EXPECT_EQ(id->device_revision, 3);
  EXPECT_EQ(id->hardware_revision, 1);
  EXPECT_EQ(id->device_id, 0x12d4u);
  // Revision 7: the manufacturer in bytes 17 and 18.
  std::vector<std::uint8_t> rev7 = rev5;
  rev7[1] = 0xE4;
  rev7[4] = 7;
  rev7.resize(22);
  rev7[17] = 0x00;
  rev7[18] = 0x26;
  id = hart::ParseIdentity(rev7);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->manufacturer, 0x26);
  EXPECT_EQ(id->expanded_device_type, 0xE443);
  // Too short, or not the expansion code first.
  EXPECT_FALSE(hart::ParseIdentity(std::span(rev5).first(11)));
  std::vector<std::uint8_t> other = rev5;
  other[0] = 0;
  EXPECT_FALSE(hart::ParseIdentity(other));

  EXPECT_EQ(hart::ManufacturerText(17), "Brantell");
  EXPECT_EQ(hart::ManufacturerText(113), "Apparatebau Hundsbach");
  EXPECT_EQ(hart::ManufacturerText(0), "unknown manufacturer 0x00");
  EXPECT_EQ(hart::ManufacturerText(0xF9), "unknown manufacturer 0xF9");
  EXPECT_EQ(hart::ManufacturerText(0x6001), "unknown manufacturer 0x6001");
}

}  // namespace
}  // namespace kvx::test
