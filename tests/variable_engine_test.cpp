// The variable engine over every row of every block, its call order as
// golden traces (one per branch of the engine), and small made-up rows that
// show what a real item hides.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ddhost_process.h"
#include "fixture.h"
#include "frame/catalog.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "test_component.h"

namespace kvx::test {
namespace {

using host::Outcome;
using host::Session;
using host::Values;
using nlohmann::json;

json Text(const std::optional<std::string_view>& text) {
  return text ? json(std::string(*text)) : json(nullptr);
}

json NamesJson(std::span<const std::string_view> names) {
  if (names.empty()) return nullptr;
  json out = json::array();
  for (std::string_view n : names) out.push_back(std::string(n));
  return out;
}

// The numeric value of a tagged JSON value ({"f64": 1e21}, {"i16": 100}).
double Number(const json& tagged) { return tagged.begin().value().get<double>(); }

// Every described row, in the reference host's record: the texts, class
// flags, fixed handling, constant unit, action lists and type as the row
// writes them; entries without a condition all there, and every entry there
// one of the row's, with its text.
TEST(EveryRow, RecordSaysWhatItsRowSays) {
  Device d;
  int described = 0;
  for (const var::Desc* row : frame::kVariables) {
    if (!row->described()) continue;
    ++described;
    const std::string name(row->name);
    const json rec = d.Describe(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(rec["label"], Text(row->label));
    EXPECT_EQ(rec["help"], Text(row->help));

    std::vector<int> classes(row->classes.view().begin(), row->classes.view().end());
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(rec["class"], json(classes));

    if (row->valid.form() == var::Validity::Form::Always) {
      EXPECT_EQ(rec["validity"], true);
    }
    if (row->access.none()) {
      EXPECT_TRUE(rec["handling"].is_null());
    }
    if (!row->access.none() && row->access.rule().fn == nullptr) {
      const var::Access a = row->access.fixed();
      const bool read = a == var::Access::Read || a == var::Access::ReadWrite;
      const bool write = a == var::Access::Write || a == var::Access::ReadWrite;
      EXPECT_EQ(rec["handling"], (json{{"read", read}, {"write", write}}));
    }
    if (row->unit.text()) {
      EXPECT_EQ(rec["constantUnit"], std::string(*row->unit.text()));
    }
    if (!row->unit.text() && row->unit.by() == nullptr) {
      EXPECT_TRUE(rec["constantUnit"].is_null());
    }

    EXPECT_EQ(rec["actions"]["preEdit"], NamesJson(row->pre_edit));
    EXPECT_EQ(rec["actions"]["postRead"], NamesJson(row->post_read));
    EXPECT_EQ(rec["actions"]["postEdit"], NamesJson(row->post_edit));
    EXPECT_EQ(rec["actions"]["postWrite"], NamesJson(row->post_write));

    const var::Type& t = row->type;
    const json& type = rec["type"];
    EXPECT_EQ(type["code"], t.code);
    if (t.size > 0) {
      EXPECT_EQ(type["size"], t.size);
    }
    if (t.code == TypeCode::Float) {
      EXPECT_EQ(type["displayFormat"], std::string(t.display.value_or("%G")));
      EXPECT_EQ(type["editFormat"], std::string(t.edit.value_or("%G")));
      EXPECT_EQ(Number(type["scalingFactor"]), t.scaling);
      if (t.min) {
        EXPECT_EQ(Number(type["min"]), *t.min);
      }
      if (t.max) {
        EXPECT_EQ(Number(type["max"]), *t.max);
      }
    }
    const bool bits = t.code == TypeCode::BitEnumerated;
    if (t.code == TypeCode::Enumerated || bits) {
      EXPECT_EQ(type[bits ? "maxBitMask" : "maxEnumValue"], t.max_enum);
    }
    if (t.code == TypeCode::Index) {
      EXPECT_EQ(type["indexedArray"], std::string(t.indexed_array));
    }

    if (!t.entries.empty()) {
      std::map<int, std::string> offered;
      for (const json& e : type["enum"]) offered[e["value"].get<int>()] = e["description"].get<std::string>();
      for (const var::Entry& e : t.entries)
        if (!e.when && !e.with_previous) {
          EXPECT_TRUE(offered.count(e.value)) << "entry " << e.value;
        }
      for (const auto& entry : offered) {
        const int value = entry.first;
        auto it = std::find_if(t.entries.begin(), t.entries.end(),
                               [&](const var::Entry& e) { return e.value == value; });
        ASSERT_NE(it, t.entries.end()) << "entry " << value;
        EXPECT_EQ(entry.second, it->text) << "entry " << value;
      }
    }
    if (!t.bits.empty()) {
      ASSERT_EQ(type["bitEnum"].size(), t.bits.size());
      for (std::size_t i = 0; i < t.bits.size(); ++i) {
        EXPECT_EQ(type["bitEnum"][i]["mask"], t.bits[i].mask);
        EXPECT_EQ(type["bitEnum"][i]["description"], std::string(t.bits[i].text));
      }
    }
    if (t.copied) {
      EXPECT_EQ(type[bits ? "bitEnum" : "enum"].size(), t.copied->values.size());
    }
  }
  EXPECT_GT(described, 150);
}

// One item for each branch of the engine, its host calls in order:
// numeric with formats and range, enumeration with conditional entries (and
// an entry under the condition before it), bit enumeration, entries copied
// from a code table (enumeration and bit enumeration), index, unit by
// selector, action lists, a validity routine and a handling routine of
// their own, a unit by selector before and after the action lists. Regenerate after an intended change with
//   ddhost --set HMISTATELOCKING=3 describe --trace NAMES... > tests/golden/variable_engine.trace
constexpr std::array kBranches = {
    "HMIDAMPING",        "PROCPARAEPD",        "PROCPARAEPDADJ",
    "TOTFAILSAFEMODE",   "device_status",      "physical_signaling_code",
    "device_flags",      "varIdx11",           "TOTSUM",
    "HMIACCESSCODE",     "HMIFORMAT",          "header_status",
    "STATERELOUTPVALON", "STATERELOUTPVALOFF",
};

TEST(EngineTrace, EveryBranchCallsTheHostInItsOrder) {
  std::vector<std::string> args = {"--set", "HMISTATELOCKING=3", "describe", "--trace"};
  args.insert(args.end(), kBranches.begin(), kBranches.end());
  const Result r = Ddhost(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string golden = Slurp(std::string(KVX_SOURCE_DIR) + "/tests/golden/variable_engine.trace");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(r.out, golden);
}

// ---------------------------------------------------------------------------
// Made-up rows, described by a small component of their own.

constexpr Rule kGate = Eq<"gate", 1>;
constexpr std::array<var::Entry, 5> kProbeEntries{{
    {.value = 0, .text = "always"},
    {.value = 1, .text = "gated", .when = kGate},
    {.value = 2, .text = "with the gate", .with_previous = true},
    {.value = 3, .text = "gated again", .when = kGate},
    {.value = 4, .text = "last"},
}};
constexpr std::array<std::string_view, 3> kUnits{"|en|zero", "|en|one", "|en|two"};
constexpr var::UnitBySelector kUnitBySelector{.selector = "selector", .texts = kUnits};
constexpr std::array<std::string_view, 2> kPostEdit{"first", "second"};

constexpr std::array kProbes{
    var::Desc{.name = "entries",
              .classes = {VarClass::Local},
              .type = {.code = TypeCode::Enumerated, .size = 1, .max_enum = 4, .entries = kProbeEntries}},
    var::Desc{.name = "unit_first",
              .valid = kGate,
              .access = var::ReadOnlyWhen<kGate>,
              .unit = &kUnitBySelector,
              .post_edit = kPostEdit,
              .type = {.code = TypeCode::Float}},
    var::Desc{.name = "unit_last",
              .valid = kGate,
              .access = var::ReadOnlyWhen<kGate>,
              .unit = var::Unit::AfterActions(&kUnitBySelector),
              .post_edit = kPostEdit,
              .type = {.code = TypeCode::Float}},
};

class ProbeComponent final : public TestComponentBase {
 public:
  void InitVariables(Model& cm, HostRefList&, HostRefList&) const override {
    for (const auto& row : kProbes) Register(cm, cm.Factory().NewVariable(), row.name, ItemKind::Variable);
    for (auto name : {"gate", "selector"}) Register(cm, cm.Factory().NewVariable(), name, ItemKind::Variable);
  }
  Ptr<HostVariable> ComputeVarAttrs(Kernel& k, Model& cm, std::string_view name,
                                    Ptr<HostVariable>& obj) const override {
    for (const auto& row : kProbes)
      if (row.name == name) var::Describe(row, Ctx(k, cm), *obj);
    return obj;
  }
};

class MadeUpRows : public ::testing::Test {
 protected:
  MadeUpRows() : session_(nullptr, std::make_shared<ProbeComponent>(), Values{}) { session_.Register(); }

  // The host calls of one request, with the gate and the selector at the
  // values given.
  std::vector<std::string> Calls(std::string_view name, int gate, int selector) {
    session_.values()["gate"] = Tagged::I16(static_cast<std::int16_t>(gate));
    session_.values()["selector"] = Tagged::I16(static_cast<std::int16_t>(selector));
    session_.journal().Enable(true);
    const Outcome out = session_.Compute(session_.Find(name));
    EXPECT_FALSE(out.error.has_value());
    return out.trace;
  }
  static std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view part) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

  Session session_;
};

// A condition is read once for its entry; the entry under the condition
// before it follows that entry without a read of its own, whether the
// condition held or not.
TEST_F(MadeUpRows, EntryUnderThePreviousConditionFollowsIt) {
  for (int gate : {0, 1}) {
    const auto lines = Calls("entries", gate, 0);
    const auto added = Matching(lines, "HostTypeInfo.EnumValue(");
    std::vector<std::string> want = {"HostTypeInfo.EnumValue(0"};
    if (gate)
      want.insert(want.end(),
                  {"HostTypeInfo.EnumValue(1", "HostTypeInfo.EnumValue(2", "HostTypeInfo.EnumValue(3"});
    want.push_back("HostTypeInfo.EnumValue(4");
    ASSERT_EQ(added.size(), want.size()) << "gate " << gate;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(added[i].rfind(want[i], 0), 0u) << added[i];
    }
    EXPECT_EQ(Matching(lines, "HostKernel.GetVariable(").size(), 2u) << "gate " << gate;
  }
}

// The groups run in their fixed order: validity (its rule read), handling
// (its rule read), then the unit (its selector read) and the action lists,
// the unit last where the row says so; a selector beyond the unit table
// leaves the unit empty.
TEST_F(MadeUpRows, GroupsRunInOrderAndTheSelectorPicksTheUnit) {
  const std::string validity = "HostVariable.Validity(", handling = "HostVariable.Handling(",
                    unit = "HostVariable.ConstantUnit(", actions = "HostVariable.PostEditActions(";
  struct Case {
    const char* name;
    std::vector<std::string> order;
  };
  const Case cases[] = {{"unit_first", {validity, handling, unit, actions}},
                        {"unit_last", {validity, handling, actions, unit}}};
  for (const auto& c : cases) {
    for (int selector : {0, 2, 3}) {
      const auto lines = Calls(c.name, 1, selector);
      std::vector<std::string> order;
      for (const auto& l : lines)
        for (const std::string& group : {validity, handling, unit, actions})
          if (l.rfind(group, 0) == 0 && (order.empty() || order.back() != group)) order.push_back(group);
      EXPECT_EQ(order, c.order) << c.name;
      const auto units = Matching(lines, unit);
      ASSERT_FALSE(units.empty());
      const std::string want =
          selector < 3 ? unit + "\"" + std::string(kUnits[selector]) + "\")" : unit + "\"\")";
      EXPECT_EQ(units.back(), want) << c.name << " selector " << selector;
    }
  }
}

}  // namespace
}  // namespace kvx::test
