// Refresh relations: what the host reads again when a variable changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// RefNames collects the name of each reference in the order given. It expects every reference to
// have kind 0, but it still adds the name when the kind differs, so a wrong kind and a wrong name
// list are reported as separate failures.
Names RefNames(const json& refs) {
  Names out;
  for (const auto& r : refs) {
    EXPECT_EQ(r["kind"], 0) << r.dump();
    out.push_back(r["name"]);
  }
  return out;
}

TEST(Relations, RefreshedAndTriggers) {
  struct Case {
    const char* relation;
    Names refreshed;
    Names triggers;
  };
  const Case cases[] = {
      {"SYSUNITVOLFLOW_Refresh",
       {"HMIHUNDREDPERCENTVAL", "CURROUTPASSIGNEDVAL20MA", "FREQOUTPENDVAL", "STATERELOUTPVALON",
        "STATERELOUTPVALOFF", "PROCPARALOWFLOWCUTONVAL", "SUPERVISIONSIMVAL"},
       {"SYSUNITVOLFLOW"}},
      {"SYSUNITVOL_Refresh", {"PULSEOUTPVAL"}, {"SYSUNITVOL"}},
      {"SYSUNITNOMINALDIAMETER_Refresh", {"SENSPARAREALDIAMETER"}, {"SYSUNITNOMINALDIAMETER"}},
      {"HMIACCESSCODE_Refresh",
       {"HMIASSIGNLINE2", "TOTUNITVOL", "TOTFAILSAFEMODE", "PULSEOUTPFAILSAFEMODE", "STATEINPASSIGN",
        "PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST", "SYSPARAMEASURINGMODE"},
       {"HMIACCESSCODE"}},
      // Read back after every change of itself.
      {"HMITST_Refresh", {"HMITST"}, {"HMITST"}},
      {"TOTRST_Refresh", {"TOTRST"}, {"TOTRST"}},
      {"CURROUTPSIMMODE_Refresh", {"CURROUTPSIMVAL"}, {"CURROUTPSIMMODE"}},
      {"FREQOUTPSIMMODE_Refresh", {"FREQOUTPSIMVAL"}, {"FREQOUTPSIMMODE"}},
      {"STATERELOUTPASSIGN_Refresh",
       {"STATERELOUTPVALON", "STATERELOUTPVALOFF", "STATERELOUTPSIMMODE"},
       {"STATERELOUTPASSIGN"}},
      {"STATERELOUTPSIMMODE_Refresh", {"STATERELOUTPSIMVAL"}, {"STATERELOUTPSIMMODE"}},
      {"PROCPARAASSIGNLOWFLOW_Refresh",
       {"PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST"},
       {"PROCPARAASSIGNLOWFLOW"}},
      {"PROCPARAEPDADJ_Refresh",
       {"PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST"},
       {"PROCPARAEPDADJ"}},
      // The two nominal diameters refresh each other.
      {"SENSPARANOMINALDIAMETERMM_Refresh", {"SENSPARANOMINALDIAMETERINCH"}, {"SENSPARANOMINALDIAMETERMM"}},
      {"SENSPARANOMINALDIAMETERINCH_Refresh", {"SENSPARANOMINALDIAMETERMM"}, {"SENSPARANOMINALDIAMETERINCH"}},
      {"SUPERVISIONASSIGNSYSERROR_Refresh", {"SUPERVISIONCATEGORYSYSERROR"}, {"SUPERVISIONASSIGNSYSERROR"}},
      {"SUPERVISIONASSIGNPROCERROR_Refresh",
       {"SUPERVISIONCATEGORYPROCERROR"},
       {"SUPERVISIONASSIGNPROCERROR"}},
  };
  // One Device serves every case. The checks that Reads() stays empty and that the log is an empty
  // array therefore cover all the Describe calls made so far, including those from earlier cases
  // and from the per-variable lookups.
  Device dev;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relation);
    const json r = dev.Describe(c.relation);
    EXPECT_EQ(RefNames(r["refreshed"]), c.refreshed);
    EXPECT_EQ(RefNames(r["triggers"]), c.triggers);
    // Every variable named exists, and no relation reads a current value.
    for (const auto& name : c.refreshed) EXPECT_EQ(dev.Describe(name)["kind"], "variable") << name;
    // Describing the relation again, after its refreshed variables were described, must give the
    // same refreshed list, so describing those variables does not alter the relation.
    EXPECT_EQ(dev.Describe(c.relation)["refreshed"], r["refreshed"]);
    EXPECT_TRUE(dev.Reads().empty());
    EXPECT_EQ(r["log"], json::array());
  }
}

// Every request writes new lists, so a relation asked twice holds no
// duplicates; the refreshed list is written before the trigger list.
TEST(Relations, NewListsEveryRequest) {
  Device dev;
  // The first result is discarded; what matters is that the second request still reports 2
  // refreshed entries and 1 trigger, not 4 and 2.
  dev.Describe("PROCPARAASSIGNLOWFLOW_Refresh");
  const json r = dev.Describe("PROCPARAASSIGNLOWFLOW_Refresh");
  EXPECT_EQ(r["refreshed"].size(), 2u);
  EXPECT_EQ(r["triggers"].size(), 1u);
  Names writes;
  for (const auto& line : dev.Trace())
    if (line.starts_with("HostRelation.")) writes.push_back(line.substr(0, line.find('(')));
  EXPECT_EQ(writes, (Names{"HostRelation.Refreshed", "HostRelation.Triggers"}));
}

}  // namespace
}  // namespace kvx::test
