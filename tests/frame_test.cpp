// The component's entry points, registration and dispatch by name, seen
// through the reference host exactly as a host sees them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "device/device.h"
#include "host/core/loader.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "model/codes.h"
#include "model/error.h"

namespace kvx {
namespace {

using host::ComponentLibrary;
using host::Session;

std::shared_ptr<ComponentLibrary> Library() { return ComponentLibrary::Open(KVX_COMPONENT_PATH); }

// A session over a fresh pair of component objects, not yet registered.
std::unique_ptr<Session> Unregistered() {
  // The session gets a new kernel information and data model from the library and the library
  // itself, but no Init call is made, so it starts with no items.
  auto lib = Library();
  return std::make_unique<Session>(lib->CreateKernelInformation(), lib->CreateDataModel(),
                                   device::DefaultState(), lib);
}

// Items come in registration order, so the names keep that order within a kind.
std::vector<std::string> NamesOfKind(const Session& s, std::int32_t kind) {
  std::vector<std::string> names;
  for (const auto& item : s.items())
    if (item->ref()->kind() == kind) names.push_back(item->name());
  return names;
}

std::vector<std::string> ListNames(const host::RefList& list) {
  std::vector<std::string> names;
  for (const auto& ref : list.entries()) names.push_back(ref->name());
  return names;
}

TEST(Registration, EachInitRegistersItsKindOnly) {
  auto s = Unregistered();
  auto& cm = s->component_model();
  const IDDDataModel& m = s->model();
  // Both lists are created by the host factory and cast to the host's own RefList, so the test can
  // read their entries.
  auto commands = std::dynamic_pointer_cast<HostRefList>(s->factory().NewRefList());
  auto relations = std::dynamic_pointer_cast<HostRefList>(s->factory().NewRefList());
  const auto cmds = std::dynamic_pointer_cast<host::RefList>(commands);
  const auto rels = std::dynamic_pointer_cast<host::RefList>(relations);

  // One Init member, how many items it must add, and the kind they all have.
  struct Step {
    void (IDDDataModel::*init)(HostComponentModel&, HostRefList&, HostRefList&) const;
    std::size_t added;
    std::int32_t kind;
  };
  // The counts add up to 300: 206 + 36 + 16 + 0 + 7 + 4 + 15 + 16, which is the item total checked
  // in the next test.
  const Step steps[] = {
      {&IDDDataModel::InitVariables, 206, ItemKind::Variable},
      {&IDDDataModel::InitMenus, 36, ItemKind::Menu},
      {&IDDDataModel::InitMethods, 16, ItemKind::Method},
      {&IDDDataModel::InitEditDisplays, 0, ItemKind::EditDisplay},
      {&IDDDataModel::InitArrays, 7, ItemKind::Array},
      {&IDDDataModel::InitCollections, 4, ItemKind::Collection},
      {&IDDDataModel::InitCommands, 15, ItemKind::Command},
      {&IDDDataModel::InitRelations, 16, ItemKind::Relation},
  };
  std::size_t total = 0;
  for (const Step& step : steps) {
    (m.*step.init)(cm, *commands, *relations);
    total += step.added;
    // ASSERT, because a wrong total here would make every later running total wrong as well.
    ASSERT_EQ(s->items().size(), total);
    EXPECT_EQ(NamesOfKind(*s, step.kind).size(), step.added);
    // Only the command and relation registrations touch the two lists.
    EXPECT_EQ(cmds->entries().size(),
              step.kind == ItemKind::Command || step.kind == ItemKind::Relation ? 15u : 0u);
    EXPECT_EQ(rels->entries().size(), step.kind == ItemKind::Relation ? 16u : 0u);
  }
  // Each list holds its references in the same order in which the items were registered.
  EXPECT_EQ(ListNames(*cmds), NamesOfKind(*s, ItemKind::Command));
  EXPECT_EQ(ListNames(*rels), NamesOfKind(*s, ItemKind::Relation));
  for (const auto& ref : cmds->entries()) EXPECT_EQ(ref->kind(), ItemKind::Command);
  for (const auto& ref : rels->entries()) EXPECT_EQ(ref->kind(), ItemKind::Relation);
}

TEST(Registration, OrderAndNamesOfEveryKind) {
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  const auto vars = NamesOfKind(*s, ItemKind::Variable);
  ASSERT_EQ(vars.size(), 206u);
  EXPECT_EQ(vars.front(), "company_identification_code");
  // Indices 27 to 51 are the 25 entries xmtr_specific_status_0 to xmtr_specific_status_24.
  EXPECT_EQ(vars[26], "final_assembly_number");
  EXPECT_EQ(vars[27], "xmtr_specific_status_0");
  EXPECT_EQ(vars[51], "xmtr_specific_status_24");
  EXPECT_EQ(vars[52], "service1");
  EXPECT_EQ(vars[77], "CURROUTPASSIGN");
  EXPECT_EQ(vars[99], "MEASVARVOLFLOW");
  EXPECT_EQ(vars[198], "__KVX__PatchRev");
  EXPECT_EQ(vars.back(), "__KVX__InterfaceVersion");
  const auto menus = NamesOfKind(*s, ItemKind::Menu);
  EXPECT_EQ(menus.front(), "flow_root_hart");
  EXPECT_EQ(menus[6], "root_menu");
  EXPECT_EQ(menus[7], "DeviceData_Menu");
  EXPECT_EQ(menus.back(), "menu_Simulation_Output_CH_1");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Method).front(), "return_to_normal");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Method).back(), "header_status_update");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Array),
            (std::vector<std::string>{"arrVarParams1SubIdx1", "arrVarParams1SubIdx2", "arrVarParams1SubIdx3",
                                      "arrVarParams1SubIdx4", "transmitter_variables", "dynamic_variables",
                                      "loop_warning_variables"}));
  EXPECT_EQ(
      NamesOfKind(*s, ItemKind::Collection),
      (std::vector<std::string>{"off_collection", "volumeflow_collection", "totsum_collection", "DTMData"}));
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Command).front(), "read_unique_identifier");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Command).back(), "write_member_of_array");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Relation).front(), "SYSUNITVOLFLOW_Refresh");
  EXPECT_EQ(NamesOfKind(*s, ItemKind::Relation).back(), "SUPERVISIONASSIGNPROCERROR_Refresh");
  // Every item has its own record and its own reference.
  std::set<const void*> records, refs;
  for (const auto& item : s->items()) {
    records.insert(item.get());
    refs.insert(item->ref().get());
  }
  EXPECT_EQ(records.size(), 300u);
  EXPECT_EQ(refs.size(), 300u);
}

// An unknown name is no error: the record comes back as it was passed, and
// the component makes no host call at all.
TEST(Dispatch, UnknownNamesLeaveTheRecordUntouched) {
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  const IDDDataModel& m = s->model();
  auto& k = s->kernel();
  auto& cm = s->component_model();
  s->journal().Enable(true);

  auto var = s->Find("tag")->AsVariable();
  // Validity is set false beforehand, so a returned kFalse shows that the record's own value came
  // back and nothing was computed.
  var->Validity(kFalse);
  s->journal().Clear();
  using namespace std::string_view_literals;
  // Each name is a near miss: case, a trailing space, empty, or an embedded NUL (the sv literal
  // keeps it, so the view is 14 characters long).
  for (std::string_view name : {"TAG"sv, "tag "sv, ""sv, "Tag"sv, "CURROUTPSPAN\0x"sv}) {
    // EXPECT_EQ on the pointers: the very same record comes back.
    EXPECT_EQ(m.ComputeVarAttrs(k, cm, name, var), var);
    EXPECT_EQ(m.ComputeVarValidity(k, cm, name, var), kFalse);  // the record's own validity
  }
  Ptr<HostMenu> menu = std::dynamic_pointer_cast<HostMenu>(s->Find("root_menu"));
  EXPECT_EQ(m.ComputeMenuAttrs(k, cm, "ROOT_MENU", menu), menu);
  Ptr<HostRelation> rel = std::dynamic_pointer_cast<HostRelation>(s->Find("SYSUNITVOLFLOW_Refresh"));
  EXPECT_EQ(m.ComputeRefreshSpecifier(k, cm, "sysunitvolflow_refresh", rel), rel);
  Truth in_abort = kFalse;
  m.ExecuteMethodBody(k, cm, "no_such_method", 1, in_abort);
  // Validity reads the record once per request; nothing else reaches the host.
  for (const auto& line : s->journal().lines()) EXPECT_EQ(line, "HostVariable.Validity()");

  // Edit displays, unit and write-as-one relations: nothing, for every name.
  Ptr<HostObject> any = std::static_pointer_cast<HostItem>(s->Find("SYSUNITVOLFLOW_Refresh"));
  s->journal().Clear();
  EXPECT_EQ(m.ComputeEditDisplayAttrs(k, cm, "SYSUNITVOLFLOW_Refresh", any), any);
  EXPECT_EQ(m.ComputeUnitSpecifier(k, cm, "SYSUNITVOLFLOW_Refresh", any), any);
  EXPECT_EQ(m.ComputeWriteAsOneSpecifier(k, cm, "SYSUNITVOLFLOW_Refresh", any), any);
  EXPECT_TRUE(s->journal().lines().empty());
}

TEST(Dispatch, VarTypeRunsTheWholeAttributeRoutine) {
  // Two sessions keep two separate journals, so the calls of ComputeVarAttrs and ComputeVarType
  // can be compared line by line.
  auto a = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  auto b = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  for (std::string_view name : {"CURROUTPSPAN", "MEASVARVOLFLOW", "device_status", "SYSUNITVOL"}) {
    auto va = a->Find(name)->AsVariable();
    auto vb = b->Find(name)->AsVariable();
    a->journal().Enable(true);
    b->journal().Enable(true);
    a->journal().Clear();
    b->journal().Clear();
    a->model().ComputeVarAttrs(a->kernel(), a->component_model(), name, va);
    b->model().ComputeVarType(b->kernel(), b->component_model(), name, vb);
    EXPECT_EQ(a->journal().lines(), b->journal().lines()) << name;
  }
}

// A record the host hands in as nothing fails the request with an error the
// host can catch; the component never crashes on it.
TEST(Dispatch, NothingAsRecordIsAHostError) {
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  // An empty pointer stands for a record the host hands in as nothing.
  Ptr<HostVariable> nothing;
  EXPECT_THROW(s->model().ComputeVarValidity(s->kernel(), s->component_model(), "CURROUTPSPAN", nothing),
               HostError);
  Ptr<HostMethod> no_method;
  EXPECT_THROW(
      s->model().ComputeMethodValidity(s->kernel(), s->component_model(), "give_update_notice", no_method),
      HostError);
}

TEST(KernelInformation, Identity) {
  auto lib = Library();
  auto info = lib->CreateKernelInformation();
  EXPECT_EQ(info->DeviceName(), "Corvan / 51 / V1.04.0x");
  EXPECT_EQ(info->ManufacturerName(), "Brantell");
  EXPECT_EQ(info->ServerName(), "KVXBRN_V11430301.dll");
  EXPECT_EQ(info->DeviceDescription(), "Flow (Electromagnetic)");
  EXPECT_EQ(info->GetLocalVersion(), " 1.4.188.39");
  EXPECT_EQ(info->ExternalHelpFile(), "");
  const std::string dir = KVX_COMPONENT_PATH;
  // The server path is the component's directory: everything before the last '/' of its path.
  EXPECT_EQ(info->ServerPath(), dir.substr(0, dir.rfind('/')));

  // Ids below 1, ids 7 to 10, 13 and 1000 all give an empty name; some ids share a menu.
  const std::pair<int, std::string_view> menus[] = {
      {-1, ""},
      {0, ""},
      {1, "UPLOAD_MENU_DTM"},
      {2, "UPLOAD_MENU_DTM"},
      {3, "MainMenuCorvan51_Menu"},
      {4, "menuObserveTrend"},
      {5, "menuObserveTrend"},
      {6, "__KVX__status_display"},
      {7, ""},
      {8, ""},
      {9, ""},
      {10, ""},
      {11, "menu_Simulation"},
      {12, "__KVX__connection_menu"},
      {13, ""},
      {1000, ""},
  };
  for (const auto& [id, name] : menus) EXPECT_EQ(info->StdMenuEntry(id), name) << id;
  // Every index tried, negative and out of range included, gives 0.
  for (int index : {-5, 0, 1, 99}) EXPECT_EQ(info->ExtMenuEntry(index), 0);

  // The out parameters start with known values, so the checks below show that the call leaves them
  // as they were.
  std::int32_t app = 77;
  std::string name = "keep", description = "as is";
  info->GetExtMenuDescription(0, app, name, description);
  EXPECT_EQ(app, 77);
  EXPECT_EQ(name, "keep");
  EXPECT_EQ(description, "as is");

  EXPECT_EQ(info->ManufacturerIcon().width, 32);
  EXPECT_EQ(info->ManufacturerIcon().bitsPerPixel, 24);
  EXPECT_EQ(info->DeviceIcon().height, 48);
  EXPECT_EQ(info->DeviceIcon().bitsPerPixel, 24);
}

TEST(DataModel, CompilerAttrsAreNewEmptyCollections) {
  auto model = Library()->CreateDataModel();
  auto a = model->GetCompilerAttrs();
  auto b = model->GetCompilerAttrs();
  ASSERT_TRUE(a && b);
  // Each call yields a distinct object, and adding to one leaves the count of the other at 0.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->Count(), 0);
  a->Add("x", Tagged::I16(1));
  EXPECT_EQ(b->Count(), 0);
}

TEST(EntryPoints, ClassObjectsByIdentity) {
  // The library is opened by hand, not through the loader, so the raw C entry point is tested.
  void* handle = dlopen(KVX_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto get = reinterpret_cast<KvxGetClassObjectFn>(dlsym(handle, KVX_ENTRY_GET_CLASS_OBJECT));
  ASSERT_NE(get, nullptr);
  const ClassObject* cls = nullptr;
  EXPECT_EQ(get(&ids::KernelInformationClass, &ids::KernelInformationClass, &cls), kOk);
  ASSERT_NE(cls, nullptr);
  std::shared_ptr<ComponentObject> obj;
  // A class object refuses an interface it does not offer with kErrNoInterface and still creates
  // the one it does.
  EXPECT_EQ(cls->CreateInstance(ids::IDDDataModel, obj), kErrNoInterface);
  EXPECT_EQ(cls->CreateInstance(ids::KernelInformationDefault, obj), kOk);
  EXPECT_EQ(std::static_pointer_cast<IKernelInformation>(obj)->ManufacturerName(), "Brantell");
  EXPECT_EQ(get(&ids::TypeLibrary, &ids::TypeLibrary, &cls), kErrClassNotAvailable);
  // A failed lookup also sets the out pointer to null.
  EXPECT_EQ(cls, nullptr);
  EXPECT_EQ(get(&ids::DDDataModelClass, &ids::IDDDataModel, &cls), kErrClassNotAvailable);
  EXPECT_EQ(get(nullptr, nullptr, &cls), kErrClassNotAvailable);
  // A null out pointer fails too, rather than being written through.
  EXPECT_EQ(get(&ids::DDDataModelClass, &ids::DDDataModelClass, nullptr), kErrClassNotAvailable);
  // The object is released before dlclose, because the code it runs on release is in the library.
  obj.reset();
  dlclose(handle);
}

// The component keeps nothing between calls: two models used one after the
// other, or at the same time from two threads, do not see each other.
TEST(Statelessness, TwoModelsDoNotSeeEachOther) {
  auto a = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  auto b = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  // The two sessions get different CURROUTPASSIGN values, so each one's validity comes from its
  // own values only.
  a->values()["CURROUTPASSIGN"] = Tagged::I32(0);
  b->values()["CURROUTPASSIGN"] = Tagged::I32(1);
  auto validity = [](Session& s) {
    auto v = s.Find("CURROUTPSPAN")->AsVariable();
    return s.model().ComputeVarValidity(s.kernel(), s.component_model(), "CURROUTPSPAN", v);
  };
  const Truth first_a = validity(*a);
  const Truth first_b = validity(*b);
  std::vector<Truth> seen_a, seen_b;
  // Each thread appends only to its own vector, and both are joined before the vectors are read.
  std::thread ta([&] {
    for (int i = 0; i < 300; ++i) seen_a.push_back(validity(*a));
  });
  std::thread tb([&] {
    for (int i = 0; i < 300; ++i) seen_b.push_back(validity(*b));
  });
  ta.join();
  tb.join();
  for (Truth t : seen_a) EXPECT_EQ(t, first_a);
  for (Truth t : seen_b) EXPECT_EQ(t, first_b);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// A variable asked twice: a float gets a fresh type record (the first
// request's range is not carried over), an enumerated variable refills the
// type record it holds and the host keeps one entry per value.
TEST(Dispatch, RepeatedRequestsRebuildTheRecord) {
  auto s = Session::Open(KVX_COMPONENT_PATH, device::DefaultState());
  auto compute = [&](std::string_view name) {
    auto v = s->Find(name)->AsVariable();
    s->model().ComputeVarAttrs(s->kernel(), s->component_model(), name, v);
    // Cast to the host's Variable to reach the type record the request filled.
    return std::dynamic_pointer_cast<host::Variable>(v);
  };
  auto flow = compute("MEASVARVOLFLOW");
  const auto* first_type = flow->type().get();
  compute("MEASVARVOLFLOW");
  // A different type object after the second request shows that the float got a fresh one.
  EXPECT_NE(flow->type().get(), first_type);

  auto span = compute("CURROUTPSPAN");
  const auto first_type_span = span->type().get();
  compute("CURROUTPSPAN");
  EXPECT_EQ(span->type().get(), first_type_span);
  std::vector<std::int32_t> values;
  for (const auto& [value, entry] : span->type()->state().enums) values.push_back(value);
  // Each value is listed once, so the second fill added no repeated entries.
  EXPECT_EQ(values, (std::vector<std::int32_t>{2, 5, 7, 9}));
}

}  // namespace
}  // namespace kvx
