// The reference host's records, journal, kernel, session, values and JSON,
// against a small component written for these tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/core/multitext.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/presentation/json.h"
#include "model/factory.h"
#include "tests/test_component.h"

namespace kvx::host {
namespace {

using nlohmann::json;

// A component of a few items that exercises the kernel the way the real one
// does: a code table read through another variable, an array with a hole,
// a collection, a routine that reads itself, and failures.
class TestComponent final : public test::TestComponentBase {
 public:
  // Registers the five variables with kind 0, in the order that the registration test expects to
  // see them in the session's item list.
  void InitVariables(Model& cm, HostRefList&, HostRefList&) const override {
    for (auto name : {"code_table", "user", "self_ref", "broken", "shifty"})
      Register(cm, cm.Factory().NewVariable(), name, 0);
  }
  void InitMenus(Model& cm, HostRefList&, HostRefList&) const override {
    Register(cm, cm.Factory().NewMenu(), "menu", 2);
  }
  void InitMethods(Model& cm, HostRefList&, HostRefList&) const override {
    Register(cm, cm.Factory().NewMethod(), "meth", 4);
  }
  void InitArrays(Model& cm, HostRefList&, HostRefList&) const override {
    Register(cm, cm.Factory().NewItemArray(), "arr", 8);
  }
  void InitCollections(Model& cm, HostRefList&, HostRefList&) const override {
    Register(cm, cm.Factory().NewCollection(), "coll", 9);
  }
  // Unlike the other Init methods, the command's reference is also added to the commands list that
  // was passed in. That list is what the session reports as command_list, so this is where that
  // list gets its single "cmd" entry.
  void InitCommands(Model& cm, HostRefList& commands, HostRefList&) const override {
    auto cmd = cm.Factory().NewCommand();
    auto ref = NewRef(cm.Factory(), "cmd", 1);
    // A before flag of 0 appends, as the records test shows, so later commands would follow this
    // one.
    commands.Add(ref, 0, 0);
    cmd->Ref(ref);
    cm.Items()->Add(cmd->AsItem());
  }
  // Mirrors InitCommands: the relation reference goes into the relations list, which becomes the
  // session's relation_list, and then into the model's items.
  void InitRelations(Model& cm, HostRefList&, HostRefList& relations) const override {
    auto rel = cm.Factory().NewRelation();
    auto ref = NewRef(cm.Factory(), "rel", 5);
    relations.Add(ref, 0, 0);
    rel->Ref(ref);
    cm.Items()->Add(rel->AsItem());
  }

  // Each named branch drives a different kernel path: a nested look-up of another variable, a
  // look-up of itself, a look-up that fails part-way, and a non-HostError throw. Any other name
  // falls through and returns the record unchanged.
  Ptr<HostVariable> ComputeVarAttrs(Kernel& k, Model& cm, std::string_view name,
                                    Ptr<HostVariable>& obj) const override {
    HostFactory& f = cm.Factory();
    if (name == "code_table") {
      obj->Label("Codes");
      auto type = obj->Type();
      type->TypeCode(4);
      // The value 5 appears twice so that the second entry replaces the first. At the third pass
      // EnumValue(5) already exists, so the text becomes "Five again". The passes give "Five",
      // then "Seven", then "Five again", and "user" later reads back that last text.
      for (int v : {5, 7, 5}) {
        auto e = f.NewEnumValue();
        e->Value(v);
        e->Description(v == 5 && type->EnumValue(5) ? "Five again" : v == 5 ? "Five" : "Seven");
        type->EnumValue(v, e);
      }
    } else if (name == "user") {
      // Looking up code_table from inside this computation makes the kernel compute code_table in
      // a nested way. The kept record of "user" then depends on code_table's value, as
      // KeptRecordsFollowTheValuesTheirComputationRead checks.
      auto table = k.GetVariable(NewRef(f, "code_table", 0));
      obj->Label(table->AsItem()->AsVariable()->Type()->EnumValue(5)->Description());
    } else if (name == "self_ref") {
      obj->Label("self");
      // The variable fetches itself while its own attributes are being computed. The test expects
      // this to finish with the label "self" and no error.
      auto me = k.GetVariable(NewRef(f, "self_ref", 0));
      me->Type()->TypeCode(7);  // computing itself again ends at the second level
    } else if (name == "broken") {
      obj->Label("before");
      // This look-up throws HostError kErrNotFound, so the Help call below never runs. The outcome
      // still carries the label written before the throw.
      k.GetVariable(NewRef(f, "no_such_variable", 0));
      obj->Help("never");
    } else if (name == "shifty") {
      // A standard exception rather than a HostError. The session still turns it into an outcome
      // error with number kErrFail.
      throw std::out_of_range("shift");
    }
    return obj;
  }
  Ptr<HostMenu> ComputeMenuAttrs(Kernel&, Model& cm, std::string_view, Ptr<HostMenu>& obj) const override {
    // Every computation of "menu" writes exactly this one line, which
    // RequestLogHoldsOnlyTheLinesOfThatRequest expects in each request's log.
    cm.MessageLog()->Write("menu: reference evaluates to Nothing");
    obj->Label("Menu");
    return obj;
  }
  Ptr<HostMethod> ComputeMethodAttrs(Kernel&, Model&, std::string_view, Ptr<HostMethod>& obj) const override {
    obj->Label("Method");
    obj->Class()->Flag(8, kTrue);
    return obj;
  }
  Ptr<HostItemArray> ComputeArrayAttrs(Kernel&, Model& cm, std::string_view,
                                       Ptr<HostItemArray>& obj) const override {
    HostFactory& f = cm.Factory();
    auto list = f.NewElementList();
    obj->Elements(list);
    // Index 2 has no reference, which makes a hole. Index 2917 lies far past the others, so
    // look-ups must match on the stored index and not on position.
    const std::pair<int, const char*> elements[] = {{1, "code_table"}, {2, nullptr}, {2917, "user"}};
    for (const auto& [index, name] : elements) {
      auto e = f.NewElement();
      e->Index(index);
      // A null name gives a null reference, so the hole's element resolves to nothing.
      e->Ref(name ? NewRef(f, name, 0) : nullptr);
      list->Add(e, 0, 0);
    }
    return obj;
  }
  Ptr<HostCollection> ComputeCollectionAttrs(Kernel&, Model& cm, std::string_view,
                                             Ptr<HostCollection>& obj) const override {
    HostFactory& f = cm.Factory();
    auto list = f.NewMemberList();
    obj->Members(list);
    auto m = f.NewMember();
    // The member name is upper case while the item it refers to is lower case. Member look-up
    // matches this exact spelling only.
    m->Name("USER");
    m->Ref(NewRef(f, "user", 0));
    list->Add(m);
    return obj;
  }
  Ptr<HostCommand> ComputeCmdAttrs(Kernel&, Model&, std::string_view, Ptr<HostCommand>& obj) const override {
    obj->Number(48);
    return obj;
  }
};

// Each test gets a fresh session over TestComponent, so kept records, values and logs never carry
// over between tests.
class HostTest : public ::testing::Test {
 protected:
  // The session starts with two values: code_table as Byte(5) and user as Text("x"). Register then
  // runs the component's Init methods, and Find and Compute rely on that having happened.
  HostTest()
      : session_(nullptr, std::make_shared<TestComponent>(),
                 Values{{"code_table", Tagged::Byte(5)}, {"user", Tagged::Text("x")}}) {
    session_.Register();
  }
  // Resolves a registered name and computes its attributes. The result is an Outcome that holds
  // the record, error, trace and log.
  Outcome Compute(std::string_view name) { return session_.Compute(session_.Find(name)); }
  // The default kind 0 is the kind the variables were registered with.
  Ptr<HostItemRef> Ref(std::string_view name, std::int32_t kind = 0) {
    return session_.factory().MakeRef(name, kind);
  }

  Session session_;
};

// ---------------------------------------------------------------------------
// Records

TEST(HostRecords, ListsInsertAtFrontOrAppend) {
  // A before flag of 0 appends the entry and 1 puts it at the front. The same flag sequence is
  // applied to both list types, which must agree.
  struct Case {
    std::vector<std::pair<const char*, int>> adds;  // name, before
    std::vector<std::string> want;
  };
  // For the last case, "a" is appended, "b" goes to the front and "c" is appended, which gives b,
  // a, c.
  const Case cases[] = {
      {{{"a", 0}, {"b", 0}, {"c", 0}}, {"a", "b", "c"}},
      {{{"a", 1}, {"b", 1}, {"c", 1}}, {"c", "b", "a"}},
      {{{"TrimmCurrOutp1", 1}, {"send_CURROUTPADJSEL", 1}}, {"send_CURROUTPADJSEL", "TrimmCurrOutp1"}},
      {{{"a", 0}, {"b", 1}, {"c", 0}}, {"b", "a", "c"}},
  };
  auto journal = std::make_shared<Journal>();
  Factory f(journal);
  for (const auto& c : cases) {
    auto refs = f.Make<RefList>();
    auto items = f.Make<DataItemList>();
    for (const auto& [name, before] : c.adds) {
      // References use kind 4 and item references use kind 0. The ordering rule does not depend on
      // kind.
      refs->Add(f.MakeRef(name, 4), before, 0);
      auto item = f.Make<DataItem>();
      item->Ref(f.MakeRef(name, 0));
      items->Add(item, before, 0);
    }
    std::vector<std::string> got_refs, got_items;
    for (const auto& r : refs->entries()) got_refs.push_back(r->name());
    // The item's ref state is held as an optional, so it is unwrapped before its name is read.
    for (const auto& i : items->entries()) got_items.push_back((*i->state().ref)->name());
    EXPECT_EQ(got_refs, c.want);
    EXPECT_EQ(got_items, c.want);
  }
  auto refs = f.Make<RefList>();
  // A before flag other than 0 or 1 is refused, and so is a null reference. Neither failed call
  // leaves an entry behind.
  EXPECT_THROW(refs->Add(f.MakeRef("a", 4), 2, 0), HostError);
  EXPECT_THROW(refs->Add(nullptr, 0, 0), HostError);
  EXPECT_TRUE(refs->entries().empty());
}

// An entry added again under a value the type already has takes the earlier
// entry's place: repeated requests never pile entries up.
TEST(HostRecords, EnumValueOfARepeatedValueReplacesTheEntryInPlace) {
  auto journal = std::make_shared<Journal>();
  Factory f(journal);
  auto type = f.Make<TypeInfo>();
  auto entry = [&](const char* text) {
    auto e = f.NewEnumValue();
    e->Description(text);
    return e;
  };
  type->EnumValue(5, entry("first five"));
  type->EnumValue(7, entry("seven"));
  type->EnumValue(5, entry("second five"));
  EXPECT_EQ(type->EnumValue(5)->Description(), "second five");
  EXPECT_EQ(type->EnumValue(7)->Description(), "seven");
  EXPECT_EQ(type->EnumValue(6), nullptr);
  // Two entries for three writes: the repeated 5 did not add a third.
  ASSERT_EQ(type->state().enums.size(), 2u);
  // Value 5 still sits first, ahead of 7, so the replacement kept its slot instead of moving to
  // the end.
  EXPECT_EQ(type->state().enums[0].first, 5);
}

// A list that was never set throws kErrPointer on read, naming the class and the getter as the
// source, rather than returning null.
TEST(HostRecords, ReadsOfNeverWrittenListsFailInsteadOfGivingNothing) {
  auto journal = std::make_shared<Journal>();
  Factory f(journal);
  auto menu = f.Make<Menu>();
  try {
    menu->Items();
    FAIL() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrPointer);
    EXPECT_EQ(e.source(), "HostMenu.Items");
  }
  auto variable = f.Make<Variable>();
  EXPECT_NE(variable->Type(), nullptr);  // a new variable holds an empty type record
  // Casting a menu's item view to a variable is refused with a HostError.
  EXPECT_THROW(f.Make<Menu>()->AsItem()->AsVariable(), HostError);
}

// Handling stays unset until the first write. That write starts from both flags set and then
// changes the one that was asked for.
TEST(HostRecords, HandlingStartsFromReadWriteOnFirstTouch) {
  auto journal = std::make_shared<Journal>();
  Factory f(journal);
  auto v = f.Make<Variable>();
  EXPECT_FALSE(v->state().handling);
  v->Handling(kvx::Handling::Write, kFalse);
  ASSERT_TRUE(v->state().handling);
  // Element 0 is the one Write targets. Clearing it leaves {false, true}, with the other flag
  // still at its starting true.
  EXPECT_EQ(*v->state().handling, (std::array<bool, 2>{false, true}));
  // Only indices 0 and 1 exist, so 2 throws.
  EXPECT_THROW(v->Handling(2, kTrue), HostError);
}

// ---------------------------------------------------------------------------
// Journal

TEST(HostJournal, LinesNameClassOperationAndArguments) {
  // The journal is enabled before any call, so every counted call below is recorded.
  // Make<Variable> itself produces no line, while each factory New call does.
  auto journal = std::make_shared<Journal>();
  journal->Enable(true);
  Factory f(journal);
  auto ref = f.NewItemRef();
  ref->Init("CURROUTPASSIGN", 0);
  auto v = f.Make<Variable>();
  // Quotes, carriage return and line feed are escaped in the journal line, as the expected text
  // shows.
  v->Label("VOLUME \"FLOW\"\r\n|de|...");
  auto type = f.NewTypeInfo();
  // An F64 argument is written with its tag and in exponent form, as "f64:-1e+21". An empty Tagged
  // is written as "empty".
  type->MinValue(0, Tagged::F64(-1e21));
  type->ScalingFactor(Tagged::I16(254));
  type->MaxValue(0, Tagged());
  auto list = f.NewRefList();
  list->Add(f.MakeRef("send_CURROUTPADJSEL", 4), 1, 0);
  // A list argument is journaled by its class name, and a null argument as "Nothing".
  v->PostEditActions(list);
  v->PreEditActions(nullptr);
  auto bit = f.NewBitEnumValue();
  bit->StatusClass(nullptr);
  auto e = f.NewElement();
  // A reference argument is journaled by its name alone.
  e->Ref(ref);
  const std::vector<std::string> want = {
      "HostFactory.NewItemRef()",
      "HostItemRef.Init(\"CURROUTPASSIGN\", 0)",
      "HostVariable.Label(\"VOLUME \\\"FLOW\\\"\\r\\n|de|...\")",
      "HostFactory.NewTypeInfo()",
      "HostTypeInfo.MinValue(0, f64:-1e+21)",
      "HostTypeInfo.ScalingFactor(i16:254)",
      "HostTypeInfo.MaxValue(0, empty)",
      "HostFactory.NewRefList()",
      "HostRefList.Add(send_CURROUTPADJSEL, 1, 0)",
      "HostVariable.PostEditActions(HostRefList)",
      "HostVariable.PreEditActions(Nothing)",
      "HostFactory.NewBitEnumValue()",
      "HostBitEnumValue.StatusClass(Nothing)",
      "HostFactory.NewElement()",
      "HostElement.Ref(CURROUTPASSIGN)",
  };
  EXPECT_EQ(journal->lines(), want);
}

// FailAt(k) makes the k-th counted call throw kErrFail from "host". The description names the call
// that failed.
TEST(HostJournal, FaultInjectionFailsTheKthCountedCall) {
  for (std::size_t k : {1u, 2u, 3u}) {
    auto journal = std::make_shared<Journal>();
    journal->Enable(true);
    Factory f(journal);
    auto v = f.Make<Variable>();  // the host's own creation: not counted
    journal->FailAt(k);
    // Counts the calls that returned before the failure, so the test can check that exactly k-1
    // succeeded.
    std::size_t done = 0;
    try {
      v->Label("a");
      ++done;
      {
        Journal::Suspension quiet(*journal);  // nested requests are not counted
        v->Label("nested");
      }
      v->Help("b");
      ++done;
      v->Validity(kFalse);
      ++done;
      FAIL() << "no failure at call " << k;
    } catch (const HostError& e) {
      EXPECT_EQ(e.number(), kErrFail);
      EXPECT_EQ(e.source(), "host");
      const char* calls[] = {"HostVariable.Label(\"a\")", "HostVariable.Help(\"b\")",
                             "HostVariable.Validity(0)"};
      EXPECT_NE(e.description().find(calls[k - 1]), std::string::npos) << e.description();
    }
    // With k=2, Label("a") succeeds and done becomes 1, then Help("b") throws.
    EXPECT_EQ(done, k - 1);
    // The failing call is still journaled, but the suspended nested call is not, so there are
    // exactly k lines.
    EXPECT_EQ(journal->lines().size(), k);
    // The failing call changed nothing.
    EXPECT_EQ(v->state().help.has_value(), k > 2);
    // Validity(kFalse) either never runs or fails, so the default validity stays true.
    EXPECT_TRUE(v->state().valid);
  }
}

// ---------------------------------------------------------------------------
// Kernel and session

TEST_F(HostTest, RegistersInInitOrderAndFillsTheCommandAndRelationLists) {
  // Each entry combines the kind name read from the item's reference with the item name, so both
  // registration order and kind are checked.
  std::vector<std::string> got;
  for (const auto& item : session_.items())
    got.push_back(std::string(KindName(item->ref()->kind())) + " " + item->name());
  const std::vector<std::string> want = {"variable code_table", "variable user",   "variable self_ref",
                                         "variable broken",     "variable shifty", "menu menu",
                                         "method meth",         "array arr",       "collection coll",
                                         "command cmd",         "relation rel"};
  EXPECT_EQ(got, want);
  // The single entry comes from the commands.Add call in InitCommands.
  ASSERT_EQ(session_.command_list().entries().size(), 1u);
  EXPECT_EQ(session_.command_list().entries()[0]->name(), "cmd");
  ASSERT_EQ(session_.relation_list().entries().size(), 1u);
}

TEST_F(HostTest, RuntimeVariableComputesItsAttributesOnFirstUseOnly) {
  session_.journal().Enable(true);
  // Computing "user" pulls in code_table. The label comes from the third enum entry, which
  // replaced the first.
  Outcome o = Compute("user");
  ASSERT_FALSE(o.error) << o.error->description();
  EXPECT_EQ(std::dynamic_pointer_cast<Variable>(o.record)->state().label, "Five again");
  // The nested computation of code_table stays out of the request's journal.
  const std::vector<std::string> want = {
      "HostFactory.NewItemRef()",
      "HostItemRef.Init(\"code_table\", 0)",
      "HostKernel.GetVariable(code_table)",
      "HostVariable.AsItem()",
      "HostItem.AsVariable()",
      "HostVariable.Type()",
      "HostTypeInfo.EnumValue(5)",
      "HostEnumValue.Description()",
      "HostVariable.Label(\"Five again\")",
  };
  // The trace begins with the reference that the component built itself and ends with the Label
  // write. Nine calls are counted.
  EXPECT_EQ(o.trace, want);

  // The record computed for the request is kept while the values it read
  // stay; a new value gives a new record, and Value alone computes nothing.
  auto kept = session_.kernel().RuntimeVariable("code_table");
  // The kept code_table record is the one computed as a side effect of the "user" request.
  EXPECT_EQ(kept->state().label, "Codes");
  EXPECT_EQ(session_.kernel().RuntimeVariable("code_table"), kept);
  // Changing the value that code_table's record was kept under invalidates that record for the
  // next look-up.
  session_.values()["code_table"] = Tagged::Byte(7);
  auto runtime = session_.kernel().RuntimeVariable("code_table");
  EXPECT_NE(runtime, kept);
  EXPECT_EQ(runtime->Value(), Tagged::Byte(7));
  // The new record has no label yet: reading Value did not trigger a computation.
  EXPECT_FALSE(runtime->state().label);
  // Asking for the type is what makes the attributes get computed.
  runtime->Type();
  EXPECT_EQ(runtime->state().label, "Codes");
}

TEST_F(HostTest, KeptRecordsFollowTheValuesTheirComputationRead) {
  // "user" read code_table: a change of either gives a new record on the
  // next look-up, nothing else does; the collection read no value.
  auto collection = session_.kernel().RuntimeCollection("coll");
  auto user = session_.kernel().RuntimeVariable("user");
  // Reading the type forces the computation, which records that "user" read code_table.
  user->Type();
  EXPECT_EQ(session_.kernel().RuntimeCollection("coll"), collection);
  EXPECT_EQ(session_.kernel().RuntimeVariable("user"), user);
  // A value that no computation read leaves the kept records untouched.
  session_.values()["unrelated"] = Tagged::Byte(1);
  EXPECT_EQ(session_.kernel().RuntimeVariable("user"), user);
  session_.values()["code_table"] = Tagged::Byte(7);
  auto again = session_.kernel().RuntimeVariable("user");
  EXPECT_NE(again, user);
  again->Type();
  // Removing "user"'s own value also counts as a change for its record.
  session_.values().erase("user");
  EXPECT_NE(session_.kernel().RuntimeVariable("user"), again);
  // The collection read no values, so neither change affected it.
  EXPECT_EQ(session_.kernel().RuntimeCollection("coll"), collection);
}

TEST_F(HostTest, AValueSourceReadsWhatTheComponentUsesAndNothingElse) {
  // Reads each value it is asked for: code_table becomes 7.
  struct Source final : ValueSource {
    explicit Source(Values& v) : values(v) {}
    // Records each request and writes Byte(7) into the session's values, so a Value read that
    // follows sees 7.
    void Want(std::string_view name) override {
      wanted.emplace_back(name);
      values[std::string(name)] = Tagged::Byte(7);
    }
    void Received(const std::vector<std::string>&) override {}
    bool Hold(std::string_view) override { return false; }
    void Release(std::string_view) override {}
    std::optional<std::string> Unreadable(std::string_view) const override { return std::nullopt; }
    // The number of reads is the number of names asked for.
    std::size_t reads() const override { return wanted.size(); }
    Values& values;
    std::vector<std::string> wanted;
  } source(session_.values());
  Kernel& kernel = session_.kernel();
  // The kernel holds only a pointer to this stack object. It is reset at the end of the test,
  // before the source goes out of scope.
  kernel.set_source(&source);
  // "user" reads code_table's type, not its value: nothing is read.
  kernel.RuntimeVariable("user")->Type();
  EXPECT_TRUE(source.wanted.empty());
  // Value asks first, and answers what the source brought.
  auto table = kernel.RuntimeVariable("code_table");
  EXPECT_EQ(table->Value(), Tagged::Byte(7));
  EXPECT_EQ(source.wanted, std::vector<std::string>{"code_table"});
  {
    // Quiet: nothing is read, and the records computed meanwhile are not
    // kept.
    Kernel::Quiet quiet(kernel);
    session_.values()["code_table"] = Tagged::Byte(5);
    auto unread = kernel.RuntimeVariable("code_table");
    EXPECT_EQ(unread->Value(), Tagged::Byte(5));
    // Under Quiet this request does not reach the source, so the count stays at 1.
    kernel.Want("code_table");
    EXPECT_EQ(source.wanted.size(), 1u);
    // The record was not kept, so a second look-up builds a new one.
    EXPECT_NE(kernel.RuntimeVariable("code_table"), unread);
  }
  // Once the guard is destroyed, requests reach the source again.
  kernel.Want("user");
  EXPECT_EQ(source.wanted.back(), "user");
  kernel.set_source(nullptr);
}

TEST_F(HostTest, SelfReadingVariableEndsWithoutEndlessRecursion) {
  // Succeeds only because the kernel stops the self look-up from recursing without end.
  Outcome o = Compute("self_ref");
  ASSERT_FALSE(o.error) << o.error->description();
  EXPECT_EQ(std::dynamic_pointer_cast<Variable>(o.record)->state().label, "self");
}

TEST_F(HostTest, FailuresComeBackInTheOutcomeWithWhatWasWritten) {
  Outcome o = Compute("broken");
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->number(), kErrNotFound);
  EXPECT_EQ(o.error->source(), "HostKernel.GetVariable");
  EXPECT_EQ(o.error->description(), "no variable named no_such_variable");
  // The outcome names the component method and the item that was being computed when the failure
  // happened.
  EXPECT_EQ(o.operation, "ComputeVarAttrs(broken)");
  auto v = std::dynamic_pointer_cast<Variable>(o.record);
  EXPECT_EQ(v->state().label, "before");
  // Help stays unset because the throw came before the Help call.
  EXPECT_FALSE(v->state().help);

  Outcome other = Compute("shifty");  // not a HostError: caught all the same
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->number(), kErrFail);
}

TEST_F(HostTest, FaultInjectionReachesTheComponentThroughTheSession) {
  session_.journal().Enable(true);
  // In the trace of "user", call 1 is NewItemRef, call 2 is Init and call 3 is GetVariable.
  session_.journal().FailAt(3);  // the GetVariable of "user"
  Outcome o = Compute("user");
  ASSERT_TRUE(o.error);
  EXPECT_NE(o.error->description().find("HostKernel.GetVariable(code_table)"), std::string::npos);
  // The trace stops at the failing call but still includes it.
  EXPECT_EQ(o.trace.size(), 3u);
}

TEST_F(HostTest, ArrayElementsAndCollectionMembersResolveToRegisteredItems) {
  auto array = session_.kernel().GetArray(Ref("arr", 8));
  struct Case {
    Tagged index;
    const char* want;  // nullptr: nothing
  };
  // Numeric indices match whatever their integer or float tag: I16(1), I32(1) and Byte(1) all find
  // code_table, and F64(2917) finds user. The hole at 2 and the absent index 3 give nothing, and
  // so does a text index, even one that reads "1".
  const Case cases[] = {
      {Tagged::I16(1), "code_table"}, {Tagged::I32(1), "code_table"}, {Tagged::Byte(1), "code_table"},
      {Tagged::F64(2917), "user"},    {Tagged::I16(2), nullptr},      {Tagged::I16(3), nullptr},
      {Tagged::Text("1"), nullptr},
  };
  for (const auto& c : cases) {
    auto item = session_.kernel().GetArrayElement(array, c.index);
    if (c.want == nullptr) {
      EXPECT_EQ(item, nullptr) << FormatTagged(c.index);
    } else {
      ASSERT_NE(item, nullptr) << FormatTagged(c.index);
      EXPECT_EQ(std::dynamic_pointer_cast<ItemRecord>(item)->name(), c.want);
    }
  }
  // Members are found by exact name: "USER" resolves to user, but "user" does not match.
  auto coll = session_.kernel().GetCollection(Ref("coll", 9));
  auto member = session_.kernel().GetCollectionMember(coll, Tagged::Text("USER"));
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<ItemRecord>(member)->name(), "user");
  EXPECT_EQ(session_.kernel().GetCollectionMember(coll, Tagged::Text("user")), nullptr);
}

TEST_F(HostTest, UnknownNamesAndMissingRuntimeFail) {
  try {
    // The name exists but belongs to a menu. Look-up by kind fails with the same not-found error
    // as an unknown name.
    session_.kernel().GetVariable(Ref("menu"));  // registered, but not a variable
    FAIL();
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrNotFound);
    EXPECT_EQ(e.description(), "no variable named menu");
  }
  // A collection's name does not resolve as an array.
  EXPECT_THROW(session_.kernel().GetArray(Ref("coll", 9)), HostError);
  try {
    // No method runtime is available here, so the call fails with kErrFail rather than not-found.
    session_.component_model().GetMethodRuntime(1, "meth");
    FAIL();
  } catch (const HostError& e) {
    EXPECT_EQ(e.number(), kErrFail);
    EXPECT_EQ(e.source(), "HostComponentModel.GetMethodRuntime");
  }
}

TEST_F(HostTest, RequestLogHoldsOnlyTheLinesOfThatRequest) {
  // The second request's log holds only its own line, not the one from the first request.
  EXPECT_EQ(Compute("menu").log, std::vector<std::string>{"menu: reference evaluates to Nothing"});
  EXPECT_EQ(Compute("menu").log, std::vector<std::string>{"menu: reference evaluates to Nothing"});
  // code_table's computation writes nothing to the message log.
  EXPECT_TRUE(Compute("code_table").log.empty());
  // The component model's log itself keeps every line: two, one from each menu request.
  EXPECT_EQ(session_.component_model().log()->lines().size(), 2u);
}

// ---------------------------------------------------------------------------
// JSON

TEST(HostJson, TaggedValuesAndReferences) {
  // Each tag kind is written as a one-key object named after the tag.
  EXPECT_EQ(TaggedJson(Tagged::Byte(3)).dump(), R"({"u8":3})");
  EXPECT_EQ(TaggedJson(Tagged::I16(254)).dump(), R"({"i16":254})");
  EXPECT_EQ(TaggedJson(Tagged::I32(2917)).dump(), R"({"i32":2917})");
  // Compared after parsing so that the exact number text does not matter, only the value.
  EXPECT_EQ(json::parse(TaggedJson(Tagged::F64(-1e21)).dump()), json::parse(R"({"f64":-1e21})"));
  EXPECT_EQ(TaggedJson(Tagged::Text("FT-101")).dump(), R"({"text":"FT-101"})");
  EXPECT_EQ(TaggedJson(Tagged::Bool(true)).dump(), R"({"bool":true})");
  // An empty value is written as JSON null.
  EXPECT_EQ(TaggedJson(Tagged()).dump(), "null");
  Factory f(std::make_shared<Journal>());
  EXPECT_EQ(RefJson(f.MakeRef("CURROUTPSPAN", 0)).dump(), R"({"name":"CURROUTPSPAN","kind":0})");
  EXPECT_EQ(RefJson(nullptr).dump(), "null");
}

// Later setter calls override earlier ones: the display and edit formats end as "7.6f", and the
// scaling factor ends as F64(1), not I16(1).
TEST(HostJson, VariableRecordBuiltByHand) {
  Factory f(std::make_shared<Journal>());
  auto v = f.Make<Variable>();
  v->Ref(f.MakeRef("MEASVARVOLFLOW", 0));
  v->Validity(kTrue);
  // The flags are set as 9 and then 2, but the JSON lists them in ascending order.
  v->Class()->Flag(9, kTrue);
  v->Class()->Flag(2, kTrue);
  v->Label("|en|VOLUME FLOW|de|VOLUMENFLUSS");
  // Setting handling index 1 false and then true leaves read true, while index 0 leaves write
  // false.
  v->Handling(0, kFalse);
  v->Handling(1, kFalse);
  v->Handling(1, kTrue);
  v->ConstantUnit("|en|m³/h");
  auto actions = f.NewRefList();
  actions->Add(f.MakeRef("give_update_notice", 4), 1, 0);
  v->PostEditActions(actions);
  auto type = f.NewTypeInfo();
  v->Type(type);
  type->TypeCode(0);
  type->ScalingFactor(Tagged::I16(1));
  type->DisplayFormat("%G");
  type->EditFormat("%G");
  type->Unnamed(0);
  type->DisplayFormat("7.6f");
  type->EditFormat("7.6f");
  type->MinValue(0, Tagged::F64(-1e21));
  type->MaxValue(0, Tagged::F64(1e21));
  type->ScalingFactor(Tagged::F64(1));
  // Fields that were never set, such as help and the other action lists, appear as null rather
  // than being left out.
  const json want = json::parse(R"({
    "kind": "variable", "name": "MEASVARVOLFLOW", "validity": true,
    "label": "|en|VOLUME FLOW|de|VOLUMENFLUSS", "help": null, "class": [2, 9],
    "handling": {"read": true, "write": false},
    "constantUnit": "|en|m³/h",
    "actions": {"preEdit": null, "postEdit": ["give_update_notice"], "postRead": null, "postWrite": null},
    "type": {"code": 0, "scalingFactor": {"f64": 1}, "displayFormat": "7.6f", "editFormat": "7.6f",
             "unnamed": 0, "min": {"f64": -1e21}, "max": {"f64": 1e21}},
    "log": ["a line"]})");
  // The log lines passed to VariableJson become the "log" array.
  EXPECT_EQ(json::parse(DumpJson(VariableJson(*v, {"a line"}))), want);
}

// A help set to "" appears as "" in the JSON, while a help that was never set appears as null, as
// the plain bit entry shows.
TEST(HostJson, EnumeratedBitEnumeratedAndIndexTypes) {
  Factory f(std::make_shared<Journal>());
  auto type = f.Make<TypeInfo>();
  type->TypeCode(5);
  type->Size(1);
  type->MaxBitMask(128);
  auto bit = f.NewBitEnumValue();
  bit->Mask(128);
  bit->Description("Field device malfunction");
  bit->Help("");
  bit->Actions(nullptr);
  bit->FunctionClass(nullptr);
  auto status = f.NewStatusClass();
  bit->StatusClass(status);
  auto outputs = f.NewOutputClassList();
  status->OutputClasses(outputs);
  status->Flag(9, kTrue);
  status->Flag(0, kTrue);
  auto oc = f.NewOutputClass();
  oc->Kind(0);
  // For an output class, flag 0 appears as "manual" and flag 1 as "bad" in the JSON.
  oc->Flag(0, kFalse);
  oc->Flag(1, kTrue);
  outputs->Add(oc);
  // Bit entries keep their insertion order, 128 then 1, and are not sorted by mask.
  type->BitEnumValue(128, bit);
  auto plain = f.NewBitEnumValue();
  plain->Mask(1);
  plain->Description("bit 0");
  plain->StatusClass(nullptr);
  type->BitEnumValue(1, plain);
  auto e = f.NewEnumValue();
  e->Value(0);
  e->Description("NO");
  e->Help("");
  type->MaxEnumValue(1);
  type->EnumValue(0, e);
  auto array = f.Make<ItemArray>();
  array->Ref(f.MakeRef("arrVarParams1SubIdx2", 8));
  // The indexed array is written by its reference name only.
  type->IndexedArray(array);
  auto values = f.NewIndexValueList();
  values->Add(Tagged::I16(2));
  type->IndexValues(values);
  const json want = json::parse(R"({
    "code": 5, "size": 1, "maxEnumValue": 1,
    "enum": [{"value": 0, "description": "NO", "help": ""}],
    "maxBitMask": 128,
    "bitEnum": [
      {"mask": 128, "description": "Field device malfunction", "help": "",
       "statusClass": {"flags": [0, 9], "outputClasses": [{"kind": 0, "manual": false, "bad": true}]}},
      {"mask": 1, "description": "bit 0", "help": null, "statusClass": null}],
    "indexedArray": "arrVarParams1SubIdx2", "indexValues": [2]})");
  EXPECT_EQ(json::parse(DumpJson(TypeJson(*type))), want);
}

TEST(HostJson, CommandMenuMethodRelationArrayCollection) {
  Factory f(std::make_shared<Journal>());
  auto cmd = f.Make<Command>();
  cmd->Ref(f.MakeRef("read_unique_identifier", 1));
  cmd->Number(0);
  cmd->Operation(0);
  auto t = f.NewTransaction();
  t->Number(0);
  t->Request(f.NewDataItemList());
  auto reply = f.NewDataItemList();
  t->Reply(reply);
  auto constant = f.NewDataItem();
  constant->Kind(0);
  constant->Constant(Tagged::I16(254));
  // Both reply items use the front flag, so ref_item, which is added second, comes first in the
  // JSON.
  reply->Add(constant, 1, 0);
  auto ref_item = f.NewDataItem();
  ref_item->Kind(1);
  ref_item->Ref(f.MakeRef("response_code", 0));
  // Mask, isIndex and isInfo appear in the JSON even when they were not set, with the values 0,
  // false and false.
  ref_item->Mask(0);
  reply->Add(ref_item, 1, 0);
  // The transaction list is read without being set first. Unlike Menu::Items, this read does not
  // throw.
  cmd->Transactions()->Add(t);
  auto codes = f.NewResponseCodeList();
  cmd->ResponseCodes(codes);
  auto rc = f.NewResponseCode();
  rc->Code(0);
  rc->Type(0);
  rc->Description("No specific error|fr|Pas d'erreur");
  rc->Help("");
  codes->Add(rc);
  EXPECT_EQ(json::parse(DumpJson(CommandJson(*cmd, {}))), json::parse(R"({
    "kind": "command", "name": "read_unique_identifier", "number": 0, "operation": 0,
    "transactions": [{"number": 0, "request": [],
      "reply": [{"kind": 1, "ref": {"name": "response_code", "kind": 0}, "mask": 0, "isIndex": false, "isInfo": false},
                {"kind": 0, "constant": {"i16": 254}, "mask": 0, "isIndex": false, "isInfo": false}]}],
    "responseCodes": [{"code": 0, "type": 0, "description": "No specific error|fr|Pas d'erreur", "help": ""}],
    "log": []})"));

  auto menu = f.Make<Menu>();
  menu->Ref(f.MakeRef("root_menu", 2));
  menu->Label("Online");
  auto entries = f.NewMenuItemList();
  menu->Items(entries);
  auto entry = f.NewMenuItem();
  entry->Ref(f.MakeRef("tag", 0));
  // Qualifiers set as 1 and then 0 are listed in ascending order.
  entry->Qualifier(1, kTrue);
  entry->Qualifier(0, kTrue);
  entries->Add(entry, 0, 0);
  auto hole = f.NewMenuItem();
  // A menu entry without a reference is written with a null ref and an empty qualifier list.
  hole->Ref(nullptr);
  entries->Add(hole, 0, 0);
  EXPECT_EQ(json::parse(DumpJson(MenuJson(*menu, {"m"}))), json::parse(R"({
    "kind": "menu", "name": "root_menu", "label": "Online",
    "items": [{"ref": {"name": "tag", "kind": 0}, "qualifiers": [0, 1]}, {"ref": null, "qualifiers": []}],
    "log": ["m"]})"));

  auto method = f.Make<Method>();
  method->Ref(f.MakeRef("TrimmCurrOutp1", 4));
  method->Label("Trim");
  method->Class()->Flag(8, kTrue);
  // Validity is passed to MethodJson as an argument and is not read from the record.
  EXPECT_EQ(json::parse(DumpJson(MethodJson(*method, false, {}))), json::parse(R"({
    "kind": "method", "name": "TrimmCurrOutp1", "label": "Trim", "help": null, "class": [8],
    "validity": false, "log": []})"));

  auto rel = f.Make<Relation>();
  rel->Ref(f.MakeRef("SYSUNITVOL_Refresh", 5));
  auto refreshed = f.NewRefCollection();
  rel->Refreshed(refreshed);
  refreshed->Add(f.MakeRef("PULSEOUTPVAL", 0));
  // An empty trigger collection is written as [], not null.
  rel->Triggers(f.NewRefCollection());
  EXPECT_EQ(json::parse(DumpJson(RelationJson(*rel, {}))), json::parse(R"({
    "kind": "relation", "name": "SYSUNITVOL_Refresh", "refreshed": [{"name": "PULSEOUTPVAL", "kind": 0}],
    "triggers": [], "log": []})"));

  auto array = f.Make<ItemArray>();
  array->Ref(f.MakeRef("dynamic_variables", 8));
  auto elements = f.NewElementList();
  array->Elements(elements);
  auto el = f.NewElement();
  el->Index(1);
  el->Ref(nullptr);
  el->Description("PV");
  el->Help("");
  elements->Add(el, 0, 0);
  EXPECT_EQ(json::parse(DumpJson(ArrayJson(*array, {}))), json::parse(R"({
    "kind": "array", "name": "dynamic_variables", "help": null,
    "elements": [{"index": 1, "ref": null, "description": "PV", "help": ""}], "log": []})"));

  auto coll = f.Make<Collection>();
  coll->Ref(f.MakeRef("volumeflow_collection", 9));
  auto members = f.NewMemberList();
  coll->Members(members);
  auto m = f.NewMember();
  m->Name("DIGITAL_UNITS");
  m->Ref(f.MakeRef("SYSUNITVOLFLOW", 0));
  m->Description("Unit");
  m->Help("");
  members->Add(m);
  EXPECT_EQ(json::parse(DumpJson(CollectionJson(*coll, {}))), json::parse(R"({
    "kind": "collection", "name": "volumeflow_collection", "label": null,
    "members": [{"name": "DIGITAL_UNITS", "ref": {"name": "SYSUNITVOLFLOW", "kind": 0}, "description": "Unit",
                 "help": ""}], "log": []})"));
}

// ---------------------------------------------------------------------------
// Values from outside

TEST(HostValues, SetLiterals) {
  struct Case {
    const char* text;
    std::optional<Tagged> want;  // nullopt: refused
  };
  const Case cases[] = {
      {"40", Tagged::I32(40)},
      {"-1", Tagged::I32(-1)},
      {"0x44", Tagged::I32(0x44)},
      {"0X7fffffff", Tagged::I32(0x7fffffff)},
      {"-2147483648", Tagged::I32(INT32_MIN)},
      {"1.5", Tagged::F64(1.5)},
      {"-1e21", Tagged::F64(-1e21)},
      {"2E-3", Tagged::F64(2e-3)},
      {".5", Tagged::F64(0.5)},
      {"\"FT-101\"", Tagged::Text("FT-101")},
      {"\"\"", Tagged::Text("")},
      {"\"a b=c\"", Tagged::Text("a b=c")},
      {"", Tagged()},
      {"2147483648", std::nullopt},
      {"0x100000000", std::nullopt},
      {"1e999", std::nullopt},
      {"abc", std::nullopt},
      {"0x", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12abc", std::nullopt},
      {"\"open", std::nullopt},
      {"\"", std::nullopt},
      {"true", std::nullopt},
      {"1e", std::nullopt},
      {"\"\xff\"", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(ParseValueLiteral(c.text), *c.want) << c.text;
    } else {
      EXPECT_THROW(ParseValueLiteral(c.text), InputError) << c.text;
    }
  }
}

TEST(HostValues, Assignments) {
  // The name is the text before "=", and the rest is parsed as a literal.
  Assignment a = ParseAssignment("CURROUTPADJSEL=1");
  EXPECT_EQ(a.name, "CURROUTPADJSEL");
  EXPECT_EQ(a.value, Tagged::I32(1));
  EXPECT_EQ(ParseAssignment("tag=").value, Tagged());
  // A quoted value may contain "=", so only the first "=" splits the name from the value.
  EXPECT_EQ(ParseAssignment("tag=\"A=B\"").value, Tagged::Text("A=B"));
  // The cases refuse a missing "=", an empty name, a name starting with a digit, a name with a
  // space, and an unquoted word as the value.
  for (const char* bad : {"tag", "=1", "1tag=1", "ta g=1", "tag=x"}) {
    EXPECT_THROW(ParseAssignment(bad), InputError) << bad;
  }
}

// Bare JSON integers become I32, other numbers F64, strings Text, null an empty value and booleans
// Bool. A one-key tagged object fixes the kind exactly.
TEST(HostValues, StateJson) {
  Values v = ParseStateJson(R"({"a": 40, "b": -1.5, "c": "FT", "d": null, "e": true, "f": {"u8": 3},
                                "g": {"i16": -2}, "h": {"i32": 2917}, "i": {"f64": 4}, "j": {"text": "x"},
                                "k": {"bool": false}, "l": 1e21})");
  const Values want = {{"a", Tagged::I32(40)},   {"b", Tagged::F64(-1.5)},   {"c", Tagged::Text("FT")},
                       {"d", Tagged()},          {"e", Tagged::Bool(true)},  {"f", Tagged::Byte(3)},
                       {"g", Tagged::I16(-2)},   {"h", Tagged::I32(2917)},   {"i", Tagged::F64(4)},
                       {"j", Tagged::Text("x")}, {"k", Tagged::Bool(false)}, {"l", Tagged::F64(1e21)}};
  EXPECT_EQ(v, want);
  // Not-a-number and the infinities as ddhost writes them.
  const Values special =
      ParseStateJson(R"({"n": {"f64": "NaN"}, "p": {"f64": "Infinity"}, "m": {"f64": "-Infinity"}})");
  EXPECT_TRUE(std::isnan(special.at("n").f64()));
  EXPECT_EQ(special.at("p").f64(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(special.at("m").f64(), -std::numeric_limits<double>::infinity());
  for (const auto& [name, value] : special)
    EXPECT_EQ(TaggedFromJson(name, TaggedJson(value)).kind(), TagKind::F64);
  // The bad inputs include tagged values out of range or of the wrong type, unknown or doubled
  // tags, an integer beyond I32, a name starting with a digit, lowercase "nan", and a number given
  // as a string.
  for (const char* bad :
       {"", "[1]", "{\"a\": 1", "{\"a\": [1]}", "{\"a\": {\"u8\": 256}}", "{\"a\": {\"i16\": 1.5}}",
        "{\"a\": {\"x\": 1}}", "{\"a\": {\"u8\": 1, \"i16\": 1}}", "{\"a\": 4294967296}", "{\"1a\": 1}",
        "{\"a\": {\"text\": 1}}", "{\"a\": {\"f64\": \"nan\"}}", "{\"a\": {\"f64\": \"1.5\"}}"}) {
    EXPECT_THROW(ParseStateJson(bad), InputError) << bad;
  }
}

// Text before the first tag counts as the English section. A missing language falls back to
// English. When neither the language nor English is present, the only section is returned, and an
// empty English section still wins.
TEST(HostMultiText, PicksTheLanguageOrFallsBackToEnglish) {
  struct Case {
    const char *text, *lang, *want;
  };
  const Case cases[] = {
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS|fr|DEBIT", "de", "VOLUMENFLUSS"},
      {"|en|VOLUME FLOW|de|VOLUMENFLUSS", "it", "VOLUME FLOW"},
      {"Dev id|fr|Id instrument", "fr", "Id instrument"},
      {"Dev id|fr|Id instrument", "kt", "Dev id"},
      {"|de|NUR DEUTSCH", "en", "NUR DEUTSCH"},
      {"|en|", "de", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PickLanguage(c.text, c.lang), c.want) << c.text << " " << c.lang;
}

}  // namespace
}  // namespace kvx::host
