// The host shows what the device holds: every value the root menu shows is
// what `read` gets from the device, for several device states.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/ddhost_process.h"

namespace kvx {
namespace {

using nlohmann::json;
using test::Ddhost;
using test::Result;
using test::TempDir;

// Walks the menu JSON tree depth first. It records each variable node that has a string value,
// keyed by its name, as the value text followed by a space and the unit when a unit string is
// present, so "25" with unit "mA" is stored as "25 mA". A name seen twice keeps the text of the
// later node.
void CollectValues(const json& node, std::map<std::string, std::string>& shown) {
  if (node["kind"] == "variable" && node["value"].is_string()) {
    std::string text = node["value"].get<std::string>();
    if (node["unit"].is_string()) text += " " + node["unit"].get<std::string>();
    shown[node["name"].get<std::string>()] = text;
  }
  for (const auto& child : node["children"]) CollectValues(child, shown);
}

TEST(DdhostAgreement, MenuAndReadShowTheSameValues) {
  const std::vector<std::pair<std::string, std::string>> states = {
      {"default", "{}"},
      {"flow at half the span", R"({"MEASVARVOLFLOW": 25.0})"},
      {"another span", R"({"CURROUTPASSIGNEDVAL20MA": 100.0, "MEASVARVOLFLOW": 30.0})"},
      {"device malfunction", R"({"device_status": 128})"},
      {"administrator access", R"({"HMISTATELOCKING": 3})"},
      {"locked", R"({"HMISTATELOCKING": 0})"},
  };
  TempDir dir;
  for (const auto& [name, state] : states) {
    SCOPED_TRACE(name);
    // Every state overwrites the same state.json, so the menu and read calls of one iteration see
    // the same device state.
    const std::string file = dir.Write("state.json", state).string();
    Result menu = Ddhost({"--state", file, "menu", "--json"});
    ASSERT_EQ(menu.status, 0) << menu.err;
    std::map<std::string, std::string> shown;
    CollectValues(json::parse(menu.out), shown);
    // Demands more than three shown values so the comparison below cannot pass on a near-empty
    // menu.
    ASSERT_GT(shown.size(), 3u);
    // Read every one of them that a command of the device reads (the host's
    // own variables are not the device's).
    std::vector<std::string> names;
    for (const auto& [variable, text] : shown) names.push_back(variable);
    Result read;
    // Each attempt drops the one name that the error says no device command reads, then retries
    // with the rest. The loop ends on success, on any other failure, or after 20 attempts. So at
    // most 20 host-only variables can be filtered out before the status assertion below fails.
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::vector<std::string> args = {"--state", file, "read", "--json"};
      args.insert(args.end(), names.begin(), names.end());
      read = Ddhost(args);
      const std::string marker = "no command of the device reads '";
      const auto at = read.err.find(marker);
      if (read.status != 1 || at == std::string::npos) break;
      // Cuts the variable name out of the quotes after the marker. For example, an error "…no
      // command of the device reads 'X' …" yields "X": the span runs from the end of the marker to
      // the next single quote.
      const std::string local =
          read.err.substr(at + marker.size(), read.err.find('\'', at + marker.size()) - at - marker.size());
      std::erase(names, local);
    }
    ASSERT_EQ(read.status, 0) << read.err;
    ASSERT_GT(names.size(), 3u);
    const json values = json::parse(read.out)["values"];
    for (const auto& v : values) {
      const std::string variable = v["name"].get<std::string>();
      ASSERT_TRUE(v["error"].is_null()) << variable << ": " << v["error"];
      // The read text must equal the menu text with its unit, so the host and the device agree
      // both on the value and on how it is formatted.
      EXPECT_EQ(v["text"].get<std::string>(), shown[variable]) << variable;
    }
  }
}

}  // namespace
}  // namespace kvx
