/*
 * Implements the test Device over one host::Session, opened on the component with the built-in
 * default state and its journal on from the start. Set writes straight into the session's current
 * values, which later requests read. Describe and Valid each clear the journal, run one request
 * and keep its call lines in trace_, which Trace and Reads then serve until the next request. The
 * free helpers read the record JSON: enumeration values and masks, action lists, and a comparison
 * with a golden file.
 */
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "device/device.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/presentation/json.h"

namespace kvx::test {

struct Device::Impl {
  std::unique_ptr<host::Session> session;
};

Device::Device() : impl_(std::make_unique<Impl>()) {
  impl_->session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  // Enabled once here; each request clears the journal first, so the trace holds only that
  // request's calls.
  impl_->session->journal().Enable(true);
}

Device::~Device() = default;

Device& Device::Set(std::string_view name, const Tagged& value) {
  impl_->session->values()[std::string(name)] = value;
  return *this;
}

nlohmann::json Device::Describe(std::string_view name) {
  host::Session& s = *impl_->session;
  auto item = s.Find(name);
  if (!item) throw std::runtime_error("no item named " + std::string(name));
  s.journal().Clear();
  host::Outcome out = s.Compute(item);
  // Kept before the error check, so Trace and Reads still show the calls of a request that failed.
  trace_ = out.trace;
  if (out.error) {
    throw std::runtime_error(out.operation + " failed: " + out.error->source() + ": " +
                             out.error->description());
  }
  return nlohmann::json(host::OutcomeJson(out, false));
}

bool Device::Valid(std::string_view name) {
  host::Session& s = *impl_->session;
  auto item = s.Find(name);
  if (!item) throw std::runtime_error("no item named " + std::string(name));
  Ptr<HostVariable> record = item->AsVariable();
  s.journal().Clear();
  const Truth valid = s.model().ComputeVarValidity(s.kernel(), s.component_model(), name, record);
  trace_ = s.journal().lines();
  // Any nonzero Truth counts as valid.
  return valid != 0;
}

std::vector<std::string> Device::Reads() const {
  static constexpr std::string_view kRead = "HostKernel.GetVariable(";
  std::vector<std::string> names;
  for (const std::string& line : trace_) {
    // rfind at position 0 is a prefix test; the substring drops the prefix and the last character,
    // so "HostKernel.GetVariable(tag)" gives "tag".
    if (line.rfind(kRead, 0) == 0) names.push_back(line.substr(kRead.size(), line.size() - kRead.size() - 1));
  }
  return names;
}

std::vector<int> EnumValues(const nlohmann::json& record) {
  std::vector<int> values;
  const auto& type = record.at("type");
  // Enumeration values come first, then bit-enumeration masks; a type with neither gives an empty
  // list.
  if (type.contains("enum"))
    for (const auto& e : type["enum"]) values.push_back(e.at("value").get<int>());
  if (type.contains("bitEnum"))
    for (const auto& e : type["bitEnum"]) values.push_back(e.at("mask").get<int>());
  return values;
}

std::vector<std::string> Actions(const nlohmann::json& record, const char* list) {
  std::vector<std::string> names;
  const auto& l = record.at("actions").at(list);
  // A null list counts as empty rather than failing on iteration.
  if (l.is_null()) return names;
  for (const auto& n : l) names.push_back(n.get<std::string>());
  return names;
}

void ExpectGoldenRecord(const nlohmann::json& record, std::string_view name,
                        std::initializer_list<std::string_view> taken) {
  nlohmann::json kept = record;
  // The taken keys are removed before both writing and comparing, so the file never holds them.
  for (std::string_view key : taken) kept.erase(std::string(key));
  const std::filesystem::path file =
      std::filesystem::path(KVX_SOURCE_DIR) / "tests" / "golden" / "records" / (std::string(name) + ".json");
  const char* update = std::getenv("KVX_UPDATE_GOLDEN");
  // Only the exact value "1" writes; any other value compares.
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kept.dump(2) << '\n';
    if (!out) ADD_FAILURE() << "cannot write " << file;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden record " << file << " (KVX_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  const nlohmann::json want = nlohmann::json::parse(in);
  EXPECT_EQ(kept, want) << name << "\n" << kept.dump(1);
}

}  // namespace kvx::test
