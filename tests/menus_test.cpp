// Menus: labels, entries with their kinds and qualifiers, the entries that
// depend on current values, and the entries found through the kernel.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "fixture.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/presentation/json.h"
#include "model/multitext.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;
using Values = std::vector<std::pair<const char*, int>>;

// One entry in short form: kind and name of its item ("-" without one),
// then " show" for DisplayValue and " ro" for ReadOnly.
std::string Entry(const json& e) {
  // Starts as "-" so an entry without a reference still keeps its place and shows its qualifiers,
  // as "- show ro" for an unresolved primary variable.
  std::string s = "-";
  if (!e["ref"].is_null()) {
    // Kinds 0, 2 and 4 get a word; any other kind comes out as its number, e.g. 3 gives "3 tag",
    // so an unexpected kind fails a comparison visibly instead of passing as a variable.
    const int kind = e["ref"]["kind"];
    s = (kind == 0   ? "var "
         : kind == 2 ? "menu "
         : kind == 4 ? "method "
                     : std::to_string(kind) + " ") +
        e["ref"]["name"].get<std::string>();
  }
  // Qualifiers are added in the record's order, so the expectations check their order too: [0, 1]
  // on variable tag gives "var tag show ro", and any other code is written as " q" plus its JSON
  // text, e.g. 5 gives " q5".
  for (const auto& q : e["qualifiers"]) s += q == 0 ? " show" : q == 1 ? " ro" : " q" + q.dump();
  return s;
}

// One short form per entry in the menu's order, so an expectation pins both which entries appear
// and where.
Names Entries(const json& menu) {
  Names out;
  for (const auto& e : menu["items"]) out.push_back(Entry(e));
  return out;
}

// The language codes of a label in stored order; "_" for an untagged English
// first segment.
std::string Languages(const std::string& label) {
  std::string out;
  // The callback runs once per segment in stored order; the segment's text is not needed here.
  multitext::ForEachSegment(label, [&](auto lang, auto) {
    if (!out.empty()) out += ' ';
    // Only the first segment meets an empty `out`; a label that does not start with '|' has an
    // untagged first segment, so "Communication|de|Kommunikation" gives "_ de" while "|en|HART
    // output|de|HART-Ausgang" gives "en de".
    out += out.empty() && !label.starts_with('|') ? std::string("_") : std::string(lang);
  });
  return out;
}

// Expected entries, in short form.
Names V(std::initializer_list<const char*> names, const char* suffix = "") {
  // Variable entries that all share one qualifier suffix: V({"tag"}, " ro") gives {"var tag ro"},
  // and the empty default means no qualifiers.
  Names out;
  for (const char* n : names) out.push_back(std::string("var ") + n + suffix);
  return out;
}
// Menu entries without qualifiers; menu entries that carry qualifiers are written out in full, as
// in ResolvedRootEntries.
Names M(std::initializer_list<const char*> names) {
  Names out;
  for (const char* n : names) out.push_back(std::string("menu ") + n);
  return out;
}
// Both ends are included: Status(0, 24) gives 25 entries, and Status(0, 14) with Status(19, 24)
// leaves out 15 to 18.
Names Status(int from, int to, const char* suffix = "") {
  Names out;
  for (int i = from; i <= to; ++i) out.push_back("var xmtr_specific_status_" + std::to_string(i) + suffix);
  return out;
}
// Joins the parts in the given order and keeps duplicates, which kLockReads needs.
Names Cat(std::initializer_list<Names> parts) {
  Names out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// DisplayValue then ReadOnly, the order in which Entry writes them.
constexpr const char* kShowRo = " show ro";
// All three block table entries are set and none is 255, so the root menus list the group
// selection and the group selection lists all three optional blocks.
const Values kAllBlocks = {
    {"HWBLOCKTABLEENTRY2", 68}, {"HWBLOCKTABLEENTRY3", 72}, {"HWBLOCKTABLEENTRY4", 76}};
// The root menus read the block table once per entry in this order, even when an earlier entry is
// already 255.
const Names kBlockTable = {"HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4"};

// Takes `base` by value and appends `more` after it. The cases apply values in list order, so an
// appended HWBLOCKTABLEENTRY2 of 255 is set after the 68 from kAllBlocks, and the expectations
// rely on it taking over.
Values With(Values base, std::initializer_list<std::pair<const char*, int>> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The root menus' entries after the group selection; the digital values of
// the primary variable (`pv`) and the totalizer.
Names RootTail(const char* pv) {
  // Two menus, then the primary variable and three more values, each with DisplayValue and
  // ReadOnly. The cases pass MEASVARVOLFLOW for CURROUTPASSIGN 1 and OFFVALUE for 0.
  return Cat({M({"DeviceData_Menu", "flow_root_hart"}),
              V({pv, "TOTSUM", "CURROUTPNOMINALCURR", "FREQOUTPNOMINALVAL"}, kShowRo)});
}

// The group selection with the optional block menus given.
Names GroupSelect(bool pulse_freq, bool status_out, bool status_in, bool service) {
  // Six fixed block menus come first. The cases tie pulse_freq to HWBLOCKTABLEENTRY2, status_out
  // to entry 3 and status_in to entry 4, and each block is left out when its entry is 0 or 255.
  Names out = M({"measVarBlock5_Menu", "sysUnitBlock5_Menu", "hmiBlock5_Menu", "hmiBlock10_Menu",
                 "totBlock5_Menu", "currOutpBlock7_Menu"});
  if (pulse_freq) out.push_back("menu pulseFreqOutpBlock7_Menu");
  if (status_out) out.push_back("menu stateRelOutpBlock6_Menu");
  if (status_in) out.push_back("menu stateInpBlock6_Menu");
  // Eight fixed menus follow the optional ones, so with every option given the list has 6 + 3 + 8
  // + 1 = 18 entries.
  out = Cat({out, M({"commBlock5_Menu", "procParaBlock5_Menu", "sysParaBlock5_Menu", "sensParaBlock5_Menu",
                     "supervisionBlock5_Menu", "supervisionBlock16_Menu", "versionInfoBlock5_Menu",
                     "versionInfoBlock17_Menu"})});
  // The service menu comes last; the cases include it for HMISTATELOCKING 2 and 3 but not for 0, 1
  // or 4.
  if (service) out.push_back("menu serviceBlock34_Menu");
  return out;
}

// The group selection reads the access level twice, both times ahead of the service entry.
const Names kLockReads = {"HMISTATELOCKING", "HMISTATELOCKING"};

// One menu computed for one set of values: `values` are set in order on a fresh device, `english`
// is the label's English segment and `languages` is what Languages gives for the label.
struct Case {
  const char* menu;
  Values values;
  const char* english;
  const char* languages;
  Names entries;
  Names reads;  // variables read through the kernel, in order
};

// Every menu: its label's English text and language order, its entries in
// order for the values that decide them, and what it reads to decide them.
TEST(Menus, LabelsAndEntries) {
  // Menus without conditions expect no reads. root_menu with all three entries at 0 still lists
  // the group selection, since only 255 removes it.
  const Case cases[] = {
      {"flow_root_hart",
       {},
       "HART output",
       "en de",
       {"var polling_address", "var request_preambles show"},
       {}},
      {"flow_root_status", {}, "ACTUAL SYS.COND", "en de fr it", Status(0, 24, kShowRo), {}},
      {"flow_root_device_revisions",
       {},
       "Revision #'s",
       "_",
       V({"universal_revision", "transmitter_revision", "software_revision"}, " show"),
       {}},
      {"upload_variables",
       {},
       "Upload variables",
       "en",
       V({"SYSUNITVOLFLOW",
          "SYSUNITVOL",
          "SYSUNITNOMINALDIAMETER",
          "HMILANGUAGE",
          "HMIPRIVATECODE",
          "HMIASSIGNLINE",
          "HMIASSIGNLINE2",
          "HMIHUNDREDPERCENTVAL",
          "HMIFORMAT",
          "HMIDAMPING",
          "HMILCDCONTRAST",
          "TOTUNITVOL",
          "TOTFAILSAFEMODE",
          "CURROUTPSPAN",
          "CURROUTPASSIGNEDVAL20MA",
          "CURROUTPTIMECONST",
          "CURROUTPFAILSAFEMODE",
          "CURROUTPSIMMODE",
          "CURROUTPSIMVAL",
          "COMMHARTTAGNAME",
          "COMMHARTTAGDESCRIPTION",
          "COMMHARTBUSADDRESS",
          "PROCPARAASSIGNLOWFLOW",
          "PROCPARALOWFLOWCUTONVAL",
          "PROCPARALOWFLOWCUTHYST",
          "SUPERVISIONASSIGNSYSERROR",
          "SUPERVISIONCATEGORYSYSERROR",
          "SUPERVISIONASSIGNPROCERROR",
          "SUPERVISIONCATEGORYPROCERROR",
          "SUPERVISIONALARMDELAY",
          "SUPERVISIONSIMFAILSAFEMODE",
          "SUPERVISIONSIMMEASVAR",
          "SUPERVISIONSIMVAL",
          "SYSPARAINSTALLEDDIRECTION",
          "SYSPARAPOSITIVEZERORETURN",
          "SYSPARASYSTEMDAMPING",
          "SYSPARAINTEGRATIONTIME"}),
       {}},
      {"hot_key",
       {},
       "Hot key",
       "_ fr de kt",
       Cat({M({"flow_root_status"}),
            V({"CURROUTPASSIGN", "PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "PULSEOUTPASSIGN",
               "STATERELOUTPASSIGN", "STATEINPASSIGN"}),
            V({"write_protect"}, kShowRo)}),
       {}},

      // The root menus: the group selection only while no block table entry
      // is 255; the primary variable follows the current output.
      {"offline_root_menu", With(kAllBlocks, {{"CURROUTPASSIGN", 1}}), "Offline", "en",
       Cat({M({"MainMenuCorvan51_Menu"}), RootTail("MEASVARVOLFLOW")}), kBlockTable},
      {"offline_root_menu", With(kAllBlocks, {{"HWBLOCKTABLEENTRY2", 255}, {"CURROUTPASSIGN", 1}}), "Offline",
       "en", RootTail("MEASVARVOLFLOW"), kBlockTable},
      {"root_menu", With(kAllBlocks, {{"CURROUTPASSIGN", 1}}), "Online", "_ fr de kt",
       Cat({M({"MainMenuCorvan51_Menu"}), RootTail("MEASVARVOLFLOW")}), kBlockTable},
      {"root_menu", With(kAllBlocks, {{"CURROUTPASSIGN", 0}}), "Online", "_ fr de kt",
       Cat({M({"MainMenuCorvan51_Menu"}), RootTail("OFFVALUE")}), kBlockTable},
      {"root_menu",
       {{"HWBLOCKTABLEENTRY2", 0},
        {"HWBLOCKTABLEENTRY3", 0},
        {"HWBLOCKTABLEENTRY4", 0},
        {"CURROUTPASSIGN", 1}},
       "Online",
       "_ fr de kt",
       Cat({M({"MainMenuCorvan51_Menu"}), RootTail("MEASVARVOLFLOW")}),
       kBlockTable},
      {"root_menu", With(kAllBlocks, {{"HWBLOCKTABLEENTRY3", 255}, {"CURROUTPASSIGN", 1}}), "Online",
       "_ fr de kt", RootTail("MEASVARVOLFLOW"), kBlockTable},
      {"root_menu", With(kAllBlocks, {{"HWBLOCKTABLEENTRY4", 255}, {"CURROUTPASSIGN", 1}}), "Online",
       "_ fr de kt", RootTail("MEASVARVOLFLOW"), kBlockTable},

      // The group selection: the optional blocks while fitted, the service
      // block at service or administrator access.
      {"MainMenuCorvan51_Menu", With(kAllBlocks, {{"HMISTATELOCKING", 2}}), "> GROUP SELECT.<", "en de fr it",
       GroupSelect(true, true, true, true), Cat({kBlockTable, kLockReads})},
      {"MainMenuCorvan51_Menu",
       {{"HWBLOCKTABLEENTRY2", 68},
        {"HWBLOCKTABLEENTRY3", 0},
        {"HWBLOCKTABLEENTRY4", 76},
        {"HMISTATELOCKING", 1}},
       "> GROUP SELECT.<",
       "en de fr it",
       GroupSelect(true, false, true, false),
       Cat({kBlockTable, kLockReads})},
      {"MainMenuCorvan51_Menu",
       {{"HWBLOCKTABLEENTRY2", 0},
        {"HWBLOCKTABLEENTRY3", 72},
        {"HWBLOCKTABLEENTRY4", 0},
        {"HMISTATELOCKING", 3}},
       "> GROUP SELECT.<",
       "en de fr it",
       GroupSelect(false, true, false, true),
       Cat({kBlockTable, kLockReads})},
      {"MainMenuCorvan51_Menu",
       {{"HWBLOCKTABLEENTRY2", 255},
        {"HWBLOCKTABLEENTRY3", 255},
        {"HWBLOCKTABLEENTRY4", 255},
        {"HMISTATELOCKING", 0}},
       "> GROUP SELECT.<",
       "en de fr it",
       GroupSelect(false, false, false, false),
       Cat({kBlockTable, kLockReads})},
      {"MainMenuCorvan51_Menu", With(kAllBlocks, {{"HMISTATELOCKING", 4}}), "> GROUP SELECT.<", "en de fr it",
       GroupSelect(true, true, true, false), Cat({kBlockTable, kLockReads})},

      {"menuObserveTrend", {}, "Observe", "_", V({"MEASVARVOLFLOW", "TOTSUM", "CURROUTPNOMINALCURR"}), {}},
      {"UPLOAD_MENU_DTM", {}, "Offline", "_", V({"tag", "descriptor", "message", "date"}), {}},
      {"__KVX__connection_menu",
       {},
       "Communication",
       "_ de",
       Cat({V({"tag"}), V({"polling_address"}, " ro"),
            V({"__KVX__DynAvailTime", "__KVX__StaticAvailTime", "__KVX__RefreshOnConnect"})}),
       {}},
      {"menu_Diagnosis",
       {},
       "Diagnosis",
       "_",
       Cat({{"method __KVX__ResetCCFMethod", "var device_status"}, Status(0, 14), Status(19, 24)}),
       {}},
      {"menu_Header",
       {},
       "Header",
       "_",
       V({"device_type", "software_revision", "tag", "MEASVARVOLFLOW", "CURROUTPNOMINALCURR", "header_status",
          "write_protect"}),
       {}},
      {"menu_Reset", {}, "Reset", "_", V({"SUPERVISIONRST"}), {}},
      {"menu_Lock",
       {},
       "UN-/LOCKING",
       "en de fr it",
       V({"HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING"}),
       {}},
      {"menu_Simulation",
       {{"CURROUTPASSIGN", 0}},
       "Simulation",
       "_",
       V({"SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL"}),
       {"CURROUTPASSIGN"}},
      {"menu_Simulation",
       {{"CURROUTPASSIGN", 1}},
       "Simulation",
       "_",
       Cat({V({"SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL"}),
            M({"menu_Simulation_Output_CH_1"})}),
       {"CURROUTPASSIGN"}},
      {"menu_Simulation",
       {{"CURROUTPASSIGN", 7}},
       "Simulation",
       "_",
       Cat({V({"SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL"}),
            M({"menu_Simulation_Output_CH_1"})}),
       {"CURROUTPASSIGN"}},
      {"menu_Simulation_Output_CH_1",
       {},
       "Output Channel 1",
       "en de",
       V({"CURROUTPSIMMODE", "CURROUTPSIMVAL"}),
       {}},

      // The block menus list their block whatever the values.
      {"DeviceData_Menu",
       {},
       "Device Data",
       "en de",
       Cat({{"method reset_config_change_flag"},
            V({"private_label_distributor"}, kShowRo),
            V({"tag", "descriptor", "message", "date"}, " show"),
            V({"device_id", "write_protect", "final_assembly_number"}, kShowRo)}),
       {}},
      {"measVarBlock5_Menu", {}, "MEASURING VALUES", "en de fr it", V({"MEASVARVOLFLOW"}), {}},
      {"sysUnitBlock5_Menu",
       {},
       "SYSTEM UNITS",
       "en de fr it",
       V({"SYSUNITVOLFLOW", "SYSUNITVOL", "SYSUNITNOMINALDIAMETER"}),
       {}},
      {"hmiBlock5_Menu",
       {},
       "OPERATION",
       "en de fr it",
       V({"HMILANGUAGE", "HMIACCESSCODE", "HMIPRIVATECODE", "HMISTATELOCKING", "HMIPULSEOUTPCALIBRATION"}),
       {}},
      {"hmiBlock10_Menu",
       {},
       "USER INTERFACE",
       "en de fr it",
       V({"HMIASSIGNLINE", "HMIASSIGNLINE2", "HMIHUNDREDPERCENTVAL", "HMIFORMAT", "HMIDAMPING",
          "HMILCDCONTRAST", "HMITST"}),
       {}},
      {"totBlock5_Menu",
       {},
       "TOTALIZER",
       "en de fr it",
       V({"TOTSUM", "TOTOVERFLOW", "TOTUNITVOL", "TOTRST", "TOTFAILSAFEMODE", "TOTSUMINVENT",
          "TOTOVERFLOWINVENT"}),
       {}},
      {"currOutpBlock7_Menu",
       {{"CURROUTPASSIGN", 0}},
       "CURRENT OUTPUT",
       "en de fr it",
       V({"CURROUTPASSIGN", "CURROUTPSPAN", "CURROUTPASSIGNEDVAL20MA", "CURROUTPTIMECONST",
          "CURROUTPFAILSAFEMODE", "CURROUTPNOMINALCURR", "CURROUTPSIMMODE", "CURROUTPSIMVAL",
          "CURROUTPADJSEL", "CURROUTPADJVAL"}),
       {}},
      {"pulseFreqOutpBlock7_Menu",
       {{"HWBLOCKTABLEENTRY2", 0}, {"PULSEFREQOUTPOPERATIONMODE", 0}},
       "PULS/FREQ.OUT.",
       "en de fr it",
       V({"PULSEFREQOUTPOPERATIONMODE", "FREQOUTPASSIGN", "FREQOUTPENDFREQ", "FREQOUTPENDVAL",
          "FREQOUTPSIGNAL", "FREQOUTPTIMECONST", "FREQOUTPFAILSAFEMODE", "FREQOUTPFAILSAFEVAL",
          "FREQOUTPNOMINALVAL", "FREQOUTPSIMMODE", "FREQOUTPSIMVAL", "PULSEOUTPASSIGN", "PULSEOUTPVAL",
          "PULSEOUTPWIDTH", "PULSEOUTPSIGNAL", "PULSEOUTPFAILSAFEMODE"}),
       {}},
      {"stateRelOutpBlock6_Menu",
       {{"HWBLOCKTABLEENTRY3", 0}},
       "STATUS OUTPUT",
       "en de fr it",
       V({"STATERELOUTPASSIGN", "STATERELOUTPVALON", "STATERELOUTPVALOFF", "STATERELOUTPTIMECONST",
          "STATERELOUTPNOMINALSTATE", "STATERELOUTPSIMMODE", "STATERELOUTPSIMVAL"}),
       {}},
      {"stateInpBlock6_Menu",
       {{"HWBLOCKTABLEENTRY4", 255}},
       "STATUS INPUT",
       "en de fr it",
       V({"STATEINPASSIGN", "STATEINPACTIVELEVEL", "STATEINPMINPULSEWIDTH", "STATEINPSIM", "STATEINPSIMVAL"}),
       {}},
      {"commBlock5_Menu",
       {},
       "COMMUNICATION",
       "en de fr it",
       V({"COMMHARTTAGNAME", "COMMHARTTAGDESCRIPTION", "COMMHARTBUSADDRESS", "COMMHARTPROTOCOL",
          "COMMHARTMANUFACTID", "COMMHARTDEVICEID"}),
       {}},
      {"procParaBlock5_Menu",
       {},
       "PROCESSPARAMETER",
       "en de fr it",
       V({"PROCPARAASSIGNLOWFLOW", "PROCPARALOWFLOWCUTONVAL", "PROCPARALOWFLOWCUTHYST", "PROCPARAEPD",
          "PROCPARAEPDEMPTYADJUST", "PROCPARAEPDFULLADJUST", "PROCPARAEPDRESPONSETIME", "PROCPARAEPDTIME",
          "PROCPARAOEDEMPTYADJUST", "PROCPARAOEDFULLADJUST", "PROCPARAEPDADJ"}),
       {}},
      {"sysParaBlock5_Menu",
       {},
       "SYSTEM PARAMETER",
       "en de fr it",
       V({"SYSPARAINSTALLEDDIRECTION", "SYSPARAMEASURINGMODE", "SYSPARAPOSITIVEZERORETURN",
          "SYSPARASYSTEMDAMPING", "SYSPARAINTEGRATIONTIME"}),
       {}},
      {"sensParaBlock5_Menu",
       {},
       "SENSOR DATA",
       "en de fr it",
       V({"SENSPARACALFACTORPOSITIVE", "SENSPARACALFACTORNEGATIVE", "SENSPARAZEROPOINT",
          "SENSPARANOMINALDIAMETERMM", "SENSPARANOMINALDIAMETERINCH", "SENSPARAREALDIAMETER",
          "SENSPARAMEASURINGPERIOD", "SENSPARASHOT", "SENSPARAEPD"}),
       {}},
      {"supervisionBlock5_Menu",
       {},
       "SUPERVISION",
       "en de fr it",
       V({"SUPERVISIONPRESENTSYSCONDSTRING", "SUPERVISIONPREVIOUSSYSCONDSTRING", "SUPERVISIONASSIGNSYSERROR",
          "SUPERVISIONCATEGORYSYSERROR", "SUPERVISIONASSIGNPROCERROR", "SUPERVISIONCATEGORYPROCERROR",
          "SUPERVISIONALARMDELAY", "SUPERVISIONRST", "SUPERVISIONRSTFCTBLOCKFAILURE",
          "SUPERVISIONOPERATIONHOURS", "SUPERVISIONCUSTODYTRANS"}),
       {}},
      {"supervisionBlock16_Menu",
       {},
       "SIMULAT. SYSTEM",
       "en de fr it",
       V({"SUPERVISIONSIMFAILSAFEMODE", "SUPERVISIONSIMMEASVAR", "SUPERVISIONSIMVAL"}),
       {}},
      {"versionInfoBlock5_Menu",
       {},
       "SENSOR VERSION",
       "en de fr it",
       V({"VERSIONINFODEVICEPRODID", "VERSIONINFOSENSTYPE", "VERSIONINFOSENSHWREV", "VERSIONINFOSENSHWID",
          "VERSIONINFOSENSPRODID", "VERSIONINFOSENSDATSWREV"}),
       {}},
      {"versionInfoBlock17_Menu",
       {},
       "AMP. VERSION",
       "en de fr it",
       V({"VERSIONINFOAMPHWREV", "VERSIONINFOAMPHWID", "VERSIONINFOAMPSWREV", "VERSIONINFOAMPSWID",
          "VERSIONINFOAMPPRODID", "VERSIONINFOINPOUTPTYPE", "VERSIONINFOINPOUTPHWREV",
          "VERSIONINFOINPOUTPHWID", "VERSIONINFOINPOUTPSWREV", "VERSIONINFOINPOUTPSWID",
          "VERSIONINFOINPOUTPPRODID"}),
       {}},
      {"serviceBlock34_Menu",
       {{"HMISTATELOCKING", 0}},
       "SERVICE&ANALYSIS",
       "en de fr it",
       V({"SERVICETSTPOINTACTUALPERIOD", "SERVICETSTPOINTACTUALRISETIME", "SERVICETSTACTELECTRODE1",
          "SERVICETSTACTELECTRODE2"}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    // A new device per case, so the values and reads of one case never reach the next.
    Device dev;
    // Values are applied in list order, which is what lets With override an entry of its base.
    for (const auto& [name, value] : c.values) dev.Set(name, value);
    const json r = dev.Describe(c.menu);
    const std::string label = r["label"];
    // A label without an English segment compares as "(none)", which no case expects, so it fails
    // with a readable value.
    EXPECT_EQ(multitext::Segment(label, "en").value_or("(none)"), c.english);
    EXPECT_EQ(Languages(label), c.languages);
    EXPECT_EQ(Entries(r), c.entries);
    // Compared as a sequence, so both order and repetition count, as kLockReads shows.
    EXPECT_EQ(dev.Reads(), c.reads);
  }
}

// The host calls of a menu, in order, in short form: "+" for an appended
// entry, "q0"/"q1" for a qualifier set, and the name of each variable read.
Names Steps(const Names& trace) {
  Names out;
  // Lines of other kinds (label, factory calls, references) are skipped, so only appends,
  // qualifiers and reads are compared.
  for (const std::string& line : trace) {
    // The usual append becomes "+"; an append with other arguments is kept whole so that it shows
    // in a failure.
    if (line.starts_with("HostMenuItemList.Add("))
      out.push_back(line == "HostMenuItemList.Add(HostMenuItem, 0, 0)" ? "+" : line);
    // Qualifiers 0 and 1 set with -1 shorten to q0 and q1; any other call is kept whole.
    if (line.starts_with("HostMenuItem.Qualifier("))
      out.push_back(line == "HostMenuItem.Qualifier(0, -1)"   ? "q0"
                    : line == "HostMenuItem.Qualifier(1, -1)" ? "q1"
                                                              : line);
    // Strips the 23 characters of "HostKernel.GetVariable(" and the closing parenthesis:
    // "HostKernel.GetVariable(TOTSUM)" gives "TOTSUM".
    if (line.starts_with("HostKernel.GetVariable(")) out.push_back(line.substr(23, line.size() - 24));
  }
  return out;
}

// Each condition is read where its entry stands: the block table ahead of
// the root menus' first entry, each block entry of the group selection at
// its place, the access level (twice) ahead of the service menu; DisplayValue
// is set before ReadOnly, every entry appended with 0 and 0.
TEST(Menus, ConditionsReadWhereTheirEntriesStand) {
  // One menu, the values set before it is computed, and its expected steps in Steps' short form.
  struct Order {
    const char* menu;
    Values values;
    Names steps;
  };
  // In root_menu the three reads come before any "+". In the group selection, a read with no "+"
  // after it is a block left out (entries 2 and 4 at 0 in the third case), and level 1 reads twice
  // but appends nothing. hot_key's seven plain entries come before write_protect's q0 and q1.
  const Order orders[] = {
      {"root_menu",
       With(kAllBlocks, {{"CURROUTPASSIGN", 1}}),
       {"HWBLOCKTABLEENTRY2", "HWBLOCKTABLEENTRY3", "HWBLOCKTABLEENTRY4", "+", "+", "+", "q0", "q1", "+",
        "q0", "q1", "+", "q0", "q1", "+", "q0", "q1", "+"}},
      {"MainMenuCorvan51_Menu",
       With(kAllBlocks, {{"HMISTATELOCKING", 3}}),
       {"+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "HWBLOCKTABLEENTRY2",
        "+",
        "HWBLOCKTABLEENTRY3",
        "+",
        "HWBLOCKTABLEENTRY4",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "HMISTATELOCKING",
        "HMISTATELOCKING",
        "+"}},
      {"MainMenuCorvan51_Menu",
       {{"HWBLOCKTABLEENTRY2", 0},
        {"HWBLOCKTABLEENTRY3", 72},
        {"HWBLOCKTABLEENTRY4", 0},
        {"HMISTATELOCKING", 1}},
       {"+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "HWBLOCKTABLEENTRY2",
        "HWBLOCKTABLEENTRY3",
        "+",
        "HWBLOCKTABLEENTRY4",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "+",
        "HMISTATELOCKING",
        "HMISTATELOCKING"}},
      {"menu_Simulation", {{"CURROUTPASSIGN", 1}}, {"+", "+", "+", "CURROUTPASSIGN", "+"}},
      {"hot_key", {}, {"+", "+", "+", "+", "+", "+", "+", "q0", "q1", "+"}},
  };
  for (const auto& o : orders) {
    SCOPED_TRACE(o.menu);
    // A fresh device, so its trace holds only this menu's calls.
    Device dev;
    for (const auto& [name, value] : o.values) dev.Set(name, value);
    // The record itself is not used here; only the trace of host calls is checked.
    dev.Describe(o.menu);
    EXPECT_EQ(Steps(dev.Trace()), o.steps);
  }
}

// The whole request of a plain menu: label, a new entry list, then per entry
// a new entry and a new reference set on it.
TEST(Menus, BuildingSteps) {
  Device dev;
  // A menu without conditions, so its trace has only building calls and no reads.
  dev.Describe("flow_root_hart");
  // The list is created and given to the menu before any entry is added. Each entry gets its own
  // item and reference, the reference is set before any qualifier, and Add comes last.
  const Names expected = {
      "HostMenu.Label(\"|en|HART output|de|HART-Ausgang\")",
      "HostFactory.NewMenuItemList()",
      "HostMenu.Items(HostMenuItemList)",
      "HostFactory.NewMenuItem()",
      "HostFactory.NewItemRef()",
      "HostItemRef.Init(\"polling_address\", 0)",
      "HostMenuItem.Ref(polling_address)",
      "HostMenuItemList.Add(HostMenuItem, 0, 0)",
      "HostFactory.NewMenuItem()",
      "HostFactory.NewItemRef()",
      "HostItemRef.Init(\"request_preambles\", 0)",
      "HostMenuItem.Ref(request_preambles)",
      "HostMenuItem.Qualifier(0, -1)",
      "HostMenuItemList.Add(HostMenuItem, 0, 0)",
  };
  // The whole trace is compared, so an extra or reordered call fails.
  EXPECT_EQ(dev.Trace(), expected);
}

// Nothing is kept between requests: the same record computed again gets a
// new list that follows the new values.
TEST(Menus, RecomputedWithNewValues) {
  Device dev;
  // Set returns the device, so calls chain.
  dev.Set("HWBLOCKTABLEENTRY2", 68).Set("HWBLOCKTABLEENTRY3", 72).Set("HWBLOCKTABLEENTRY4", 76);
  dev.Set("HMISTATELOCKING", 3);
  // All three blocks fitted at level 3: 6 + 3 + 8 + 1 = 18 entries.
  EXPECT_EQ(dev.Describe("MainMenuCorvan51_Menu")["items"].size(), 18u);
  // On the same device, level 1 and entry 3 at 0 drop the service and status output entries; this
  // passes only if nothing from the first computation is kept.
  dev.Set("HMISTATELOCKING", 1).Set("HWBLOCKTABLEENTRY3", 0);
  EXPECT_EQ(Entries(dev.Describe("MainMenuCorvan51_Menu")), GroupSelect(true, false, true, false));
}

// The lines the root menus write themselves; the kernel's evaluation of
// dynamic_variables may report its own element as well.
Names OwnLines(const json& log) {
  Names out;
  for (const auto& line : log) {
    const std::string s = line;
    // Lines containing ":127" are left out as the kernel's own report, which may or may not
    // appear, so the expectations stay stable either way.
    if (s.find(":127") == std::string::npos) out.push_back(s);
  }
  return out;
}

// Every expected line is this prefix, then a position such as "3814, 28", then one of the two
// messages below.
const std::string kSource = "11\\\\43\\\\0301\\\\bt430301:";
const std::string kNothing = ": reference evaluates to Nothing";
const std::string kNotShowable = ": reference must evaluate to variables, menus, edit displays, or methods ";

// A current output assigned to a value without a device variable leaves the
// primary variable's entry in place, without reference and with both
// qualifiers; the missing element is reported, then the missing member.
TEST(Menus, UnresolvedPrimaryVariable) {
  // Each root menu with the position at which its unresolved entry is reported.
  const std::pair<const char*, std::string> menus[] = {{"root_menu", "3814, 28"},
                                                       {"offline_root_menu", "3793, 40"}};
  for (const auto& [menu, pos] : menus) {
    SCOPED_TRACE(menu);
    Device dev;
    // Entry 2 at 255 removes the group selection, and CURROUTPASSIGN 7 leaves the primary variable
    // without an item.
    dev.Set("HWBLOCKTABLEENTRY2", 255).Set("CURROUTPASSIGN", 7);
    const json r = dev.Describe(menu);
    // The primary variable's place keeps both qualifiers but no reference, so the list keeps its
    // length.
    EXPECT_EQ(Entries(r), Cat({M({"DeviceData_Menu", "flow_root_hart"}),
                               {"- show ro"},
                               V({"TOTSUM", "CURROUTPNOMINALCURR", "FREQOUTPNOMINALVAL"}, kShowRo)}));
    // The same line twice, for the element and then the member, both at one position.
    EXPECT_EQ(OwnLines(r["log"]), (Names{kSource + pos + kNothing, kSource + pos + kNothing}));
  }
}

// A kernel that answers as the session's, except for the element and member
// look-ups a case takes over (nothing: the look-up finds nothing).
class Kernel final : public HostKernel {
 public:
  // Holds a reference to the session, which must outlive it; Request declares the session first
  // for that reason.
  explicit Kernel(host::Session& s) : s_(s) {}
  // Keyed by index truncated to int. A null value is returned as found, so the look-up finds
  // nothing instead of falling through to the session's kernel.
  std::map<int, Ptr<HostItem>> elements;
  // Keyed by member name; a null value means nothing is found, as with elements.
  std::map<std::string, Ptr<HostItem>> members;

  // Variables, arrays, collections and methods are always resolved by the session's kernel.
  Ptr<HostVariable> GetVariable(const Ptr<HostItemRef>& ref) override { return s_.kernel().GetVariable(ref); }
  Ptr<HostItemArray> GetArray(const Ptr<HostItemRef>& ref) override { return s_.kernel().GetArray(ref); }
  Ptr<HostCollection> GetCollection(const Ptr<HostItemRef>& ref) override {
    return s_.kernel().GetCollection(ref);
  }
  Ptr<HostItem> GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) override {
    // An index of 2.0 hits key 2; an index not in the map goes to the session's kernel.
    if (auto it = elements.find(static_cast<int>(index.as_double())); it != elements.end()) return it->second;
    return s_.kernel().GetArrayElement(array, index);
  }
  Ptr<HostItem> GetCollectionMember(const Ptr<HostCollectionView>& collection,
                                    const Tagged& member) override {
    // Only an exact name match such as "DIGITAL_VALUE" is taken over; any other member is resolved
    // as usual.
    if (auto it = members.find(member.text()); it != members.end()) return it->second;
    return s_.kernel().GetCollectionMember(collection, member);
  }
  Ptr<HostMethod> GetMethod(const Ptr<HostItemRef>& ref) override { return s_.kernel().GetMethod(ref); }

 private:
  host::Session& s_;
};

struct Request {
  // Opened with the simulated device's default values; being declared before `kernel`, it is built
  // first and destroyed last.
  std::unique_ptr<host::Session> session = host::Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  Kernel kernel{*session};

  // The session's own item for a name, ready to put in the kernel maps.
  Ptr<HostItem> Item(const char* name) const { return session->Find(name); }

  // Computes the menu through `kernel`; the record as JSON, with the lines
  // written meanwhile.
  json Describe(const char* menu, bool* failed = nullptr) {
    // The record as host::Menu for MenuJson; `obj` is the same object, passed as the handle
    // ComputeMenuAttrs fills in.
    auto record = std::dynamic_pointer_cast<host::Menu>(session->Find(menu));
    Ptr<HostMenu> obj = record;
    const auto& lines = session->component_model().log()->lines();
    // Only log lines past this length are returned, so lines from earlier work do not mix in.
    const std::size_t before = lines.size();
    try {
      // Entries are computed through the overriding kernel, so its maps decide element and member
      // look-ups.
      session->model().ComputeMenuAttrs(kernel, session->component_model(), menu, obj);
    } catch (const HostError&) {
      // Without `failed` the error propagates and fails the test; with it, the record is still
      // described below and shows what was appended before the failure.
      if (failed == nullptr) throw;
      *failed = true;
    }
    // MenuJson's result is written out and parsed again, which gives a value of this file's json
    // type.
    return json::parse(
        host::MenuJson(*record, Names(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()))
            .dump());
  }
};

// The digital value found through dynamic_variables may be a variable, a
// menu or a method; an item of another kind is reported and left out, and a
// missing element is reported twice (element, then member). The entry stays
// in place either way.
TEST(Menus, ResolvedRootEntries) {
  struct Case {
    const char* member;  // the item the member look-up gives
    bool element2;       // dynamic_variables has element 2
    Names entries45;     // the two resolved entries
    Names online, offline;
  };
  // Builds an expected line from a position and a message.
  const auto pos = [](const char* p, const std::string& text) { return kSource + p + text; };
  // With element 2 present, both entries resolve to the same member item; without it, the second
  // entry is reported missing twice. An item of another kind is reported as not showable once for
  // each entry, and dynamic_variables without element 2 gives one line of each.
  const Case cases[] = {
      {"MEASVARVOLFLOW", true, {"var MEASVARVOLFLOW show ro", "var MEASVARVOLFLOW show ro"}, {}, {}},
      {"MEASVARVOLFLOW",
       false,
       {"var MEASVARVOLFLOW show ro", "- show ro"},
       {pos("3815, 40", kNothing), pos("3815, 40", kNothing)},
       {pos("3794, 40", kNothing), pos("3794, 40", kNothing)}},
      {"flow_root_hart", true, {"menu flow_root_hart show ro", "menu flow_root_hart show ro"}, {}, {}},
      {"return_to_normal",
       true,
       {"method return_to_normal show ro", "method return_to_normal show ro"},
       {},
       {}},
      {"DTMData",
       true,
       {"- show ro", "- show ro"},
       {pos("3814, 28", kNotShowable), pos("3815, 40", kNotShowable)},
       {pos("3793, 40", kNotShowable), pos("3794, 40", kNotShowable)}},
      {"dynamic_variables",
       false,
       {"- show ro", "- show ro"},
       {pos("3814, 28", kNotShowable), pos("3815, 40", kNothing), pos("3815, 40", kNothing)},
       {pos("3793, 40", kNotShowable), pos("3794, 40", kNothing), pos("3794, 40", kNothing)}},
      {"read_message",
       true,
       {"- show ro", "- show ro"},
       {pos("3814, 28", kNotShowable), pos("3815, 40", kNotShowable)},
       {pos("3793, 40", kNotShowable), pos("3794, 40", kNotShowable)}},
      {"HMIACCESSCODE_Refresh",
       true,
       {"- show ro", "- show ro"},
       {pos("3814, 28", kNotShowable), pos("3815, 40", kNotShowable)},
       {pos("3793, 40", kNotShowable), pos("3794, 40", kNotShowable)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    for (const char* menu : {"root_menu", "offline_root_menu"}) {
      // A fresh session per menu, so logs and overrides do not carry over.
      Request req;
      // Entry 2 at 255 keeps the group selection out, so the resolved entries stand third and
      // fourth.
      req.session->values()["HWBLOCKTABLEENTRY2"] = Tagged::I32(255);
      // Every DIGITAL_VALUE look-up gets the case's item, whichever element it comes from.
      req.kernel.members["DIGITAL_VALUE"] = req.Item(c.member);
      req.kernel.elements[1] = req.Item("volumeflow_collection");
      // Mapping to null makes element 2 missing instead of taking the session's own.
      if (!c.element2) req.kernel.elements[2] = nullptr;
      const json r = req.Describe(menu);
      // The two resolved entries take the places of the primary variable and TOTSUM; the last two
      // values are unaffected.
      EXPECT_EQ(Entries(r), Cat({M({"DeviceData_Menu", "flow_root_hart"}), c.entries45,
                                 V({"CURROUTPNOMINALCURR", "FREQOUTPNOMINALVAL"}, kShowRo)}))
          << menu;
      // The expected log depends on which root menu was computed.
      EXPECT_EQ(OwnLines(r["log"]), menu == std::string("root_menu") ? c.online : c.offline) << menu;
    }
  }
}

// The connection menu takes the members of DTMData as the kernel finds them;
// a missing member ends the request, and what was appended stays.
TEST(Menus, ConnectionMenuMembers) {
  {
    Request req;
    // Member TAG is given a menu, so the first entry becomes that menu instead of var tag.
    req.kernel.members["TAG"] = req.Item("flow_root_hart");
    const json r = req.Describe("__KVX__connection_menu");
    EXPECT_EQ(Entries(r)[0], "menu flow_root_hart");
  }
  {
    Request req;
    // A null value makes the ADDRESSNr member missing.
    req.kernel.members["ADDRESSNr"] = nullptr;
    bool failed = false;
    // The error is caught here, so the record can still be checked.
    const json r = req.Describe("__KVX__connection_menu", &failed);
    EXPECT_TRUE(failed);
    // The failure leaves the label unchanged; Languages gives "_ de" for it.
    EXPECT_EQ(r["label"], "Communication|de|Kommunikation");
    // Only tag, which was appended before the failing look-up, remains.
    EXPECT_EQ(Entries(r), Names{"var tag"});
    // The missing member writes no log line; it ends the request with an error instead.
    EXPECT_EQ(r["log"], json::array());
  }
}

}  // namespace
}  // namespace kvx::test
