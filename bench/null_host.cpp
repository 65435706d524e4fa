/*
 * Implements the host interfaces with records that do nothing: each method of each null class adds
 * one to a shared call counter, then returns an empty, zero or true value, or a pooled record
 * answering the interface it returns. NullHost owns a Parts block holding the mode, the counter
 * and a pool with one shared record per null class; the pool is built once in the Parts
 * constructor, and every record keeps a pointer back to that block. Give finds the pooled record
 * for an interface through the compile-time ClassOf search. The factory's New methods go through
 * Create: in Shared mode it hands out the pooled record, and in Fresh mode it allocates a new one
 * while the thread is marked as inside the null host.
 */
#include "bench/null_host.h"

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "tests/fake_runtime.h"

namespace kvx::bench {

namespace {

// Depth of HostScope objects alive on this thread. It is a counter rather than a flag, so nested
// scopes keep the thread marked until the outermost one ends. Because it is thread_local, a record
// built on another thread never makes InNullHost true here.
thread_local int tl_in_host = 0;

// Marks the calling thread as running null-host code.
struct HostScope {
  HostScope() { ++tl_in_host; }
  ~HostScope() { --tl_in_host; }
  // Copying is deleted so that each increment in the constructor is matched by exactly one
  // decrement in the destructor.
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;
};

}  // namespace

// True only while a HostScope is alive on the calling thread. In this file that is the span in
// which Create allocates a Fresh-mode record, so it stays false for pooled records, in Shared mode
// and during ordinary method calls.
bool InNullHost() { return tl_in_host > 0; }

namespace {

using P = NullHost::Parts;

// A null-host record answering the interface I.
template <class I>
Ptr<I> Give(P& p);
// A new record (Fresh mode) or the shared one (Shared mode) answering I.
template <class I>
Ptr<I> Create(P& p);
// Adds one to the counter in p; it is defined after Parts so that the field is visible.
void Count(P& p);

// Common state of the null records: the pointer to the owning Parts block, used to count calls and
// to fetch pooled records. It is inherited privately, so it adds nothing to the public interface.
// Records hold a raw pointer, so they must not be used after the NullHost that owns the Parts
// block is destroyed.
class Base {
 public:
  explicit Base(P& p) : p_(&p) {}

 protected:
  // Every override below calls this exactly once, so the counter equals the number of interface
  // calls made on null records.
  void Note() const { Count(*p_); }
  template <class I>
  Ptr<I> Get() const {
    // Fetching a pooled record is not counted; only Note moves the counter.
    return Give<I>(*p_);
  }
  P* p_;
};

class NullItemRef final : public HostItemRef, Base {
 public:
  using Interface = HostItemRef;
  using Base::Base;
  // The comma expression runs Note first and then yields the empty view, so counting and returning
  // fit in one statement. Every returning method below uses the same pattern.
  std::string_view Name() const override { return Note(), std::string_view(); }
  std::int32_t Kind() const override { return Note(), 0; }
  void Init(std::string_view, std::int32_t) override { Note(); }
};

class NullItem final : public HostItem, Base {
 public:
  using Interface = HostItem;
  using Base::Base;
  Ptr<HostItemRef> Ref() override { return Note(), Get<HostItemRef>(); }
  Ptr<HostVariable> AsVariable() override { return Note(), Get<HostVariable>(); }
  Ptr<HostMethod> AsMethod() override { return Note(), Get<HostMethod>(); }
  // No null class declares HostArrayView as its Interface, so Get<HostArrayView> would fail the
  // static_assert in Give. The pooled NullItemArray is returned and converted to the view pointer
  // instead, and AsCollection does the same with HostCollection.
  Ptr<HostArrayView> AsArray() override { return Note(), Get<HostItemArray>(); }
  Ptr<HostCollectionView> AsCollection() override { return Note(), Get<HostCollection>(); }
};

class NullItemCollection final : public HostItemCollection, Base {
 public:
  using Interface = HostItemCollection;
  using Base::Base;
  // Ignores the reference and returns the same pooled NullItem every time, so lookups never come
  // back empty. Add discards its item.
  Ptr<HostItem> Item(const Ptr<HostItemRef>&) override { return Note(), Get<HostItem>(); }
  void Add(const Ptr<HostItem>&) override { Note(); }
};

class NullMessageLog final : public HostMessageLog, Base {
 public:
  using Interface = HostMessageLog;
  using Base::Base;
  void Write(std::string_view) override { Note(); }
};

// Each lookup ignores its reference or key and returns the pooled record of the requested kind, so
// lookups of different names yield the same object.
class NullKernel final : public HostKernel, Base {
 public:
  using Interface = HostKernel;
  using Base::Base;
  Ptr<HostVariable> GetVariable(const Ptr<HostItemRef>&) override { return Note(), Get<HostVariable>(); }
  Ptr<HostItemArray> GetArray(const Ptr<HostItemRef>&) override { return Note(), Get<HostItemArray>(); }
  Ptr<HostCollection> GetCollection(const Ptr<HostItemRef>&) override {
    return Note(), Get<HostCollection>();
  }
  // Element and member lookups ignore both the view and the Tagged key and return the pooled
  // NullItem.
  Ptr<HostItem> GetArrayElement(const Ptr<HostArrayView>&, const Tagged&) override {
    return Note(), Get<HostItem>();
  }
  Ptr<HostItem> GetCollectionMember(const Ptr<HostCollectionView>&, const Tagged&) override {
    return Note(), Get<HostItem>();
  }
  Ptr<HostMethod> GetMethod(const Ptr<HostItemRef>&) override { return Note(), Get<HostMethod>(); }
};

class NullRefList final : public HostRefList, Base {
 public:
  using Interface = HostRefList;
  using Base::Base;
  void Add(const Ptr<HostItemRef>&, std::int32_t, std::int32_t) override { Note(); }
};

// Setters discard their arguments, so a later getter never reflects them. Type() still returns the
// pooled NullTypeInfo after Type(x), and Validity() stays kTrue after any Validity call.
class NullVariable final : public HostVariable, Base {
 public:
  using Interface = HostVariable;
  using Base::Base;
  Ptr<HostFlagSet> Class() override { return Note(), Get<HostFlagSet>(); }
  void ConstantUnit(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  void Label(std::string_view) override { Note(); }
  void PreEditActions(const Ptr<HostRefList>&) override { Note(); }
  void PostEditActions(const Ptr<HostRefList>&) override { Note(); }
  void PostReadActions(const Ptr<HostRefList>&) override { Note(); }
  void PostWriteActions(const Ptr<HostRefList>&) override { Note(); }
  Ptr<HostTypeInfo> Type() override { return Note(), Get<HostTypeInfo>(); }
  void Type(const Ptr<HostTypeInfo>&) override { Note(); }
  Truth Validity() override { return Note(), kTrue; }
  void Validity(Truth) override { Note(); }
  void Handling(std::int32_t, Truth) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
  Tagged Value() override { return Note(), Tagged(); }
};

class NullFlagSet final : public HostFlagSet, Base {
 public:
  using Interface = HostFlagSet;
  using Base::Base;
  void Flag(std::int32_t, Truth) override { Note(); }
};

// Getters return pooled records regardless of index, so EnumValue(0) and EnumValue(7) yield the
// same NullEnumValue. IndexedArray hands back the pooled NullItemArray as a view, for the reason
// given at NullItem::AsArray.
class NullTypeInfo final : public HostTypeInfo, Base {
 public:
  using Interface = HostTypeInfo;
  using Base::Base;
  void TypeCode(std::int32_t) override { Note(); }
  void Size(std::int16_t) override { Note(); }
  void Unnamed(std::int16_t) override { Note(); }
  void MinValue(std::int32_t, const Tagged&) override { Note(); }
  void MaxValue(std::int32_t, const Tagged&) override { Note(); }
  void ScalingFactor(const Tagged&) override { Note(); }
  void DisplayFormat(std::string_view) override { Note(); }
  void EditFormat(std::string_view) override { Note(); }
  void MaxEnumValue(std::int32_t) override { Note(); }
  void MaxBitMask(std::int32_t) override { Note(); }
  Ptr<HostEnumValue> EnumValue(std::int32_t) override { return Note(), Get<HostEnumValue>(); }
  void EnumValue(std::int32_t, const Ptr<HostEnumValue>&) override { Note(); }
  void BitEnumValue(std::int32_t, const Ptr<HostBitEnumValue>&) override { Note(); }
  Ptr<HostArrayView> IndexedArray() override { return Note(), Get<HostItemArray>(); }
  void IndexedArray(const Ptr<HostArrayView>&) override { Note(); }
  Ptr<HostIndexValueList> IndexValues() override { return Note(), Get<HostIndexValueList>(); }
  void IndexValues(const Ptr<HostIndexValueList>&) override { Note(); }
};

class NullEnumValue final : public HostEnumValue, Base {
 public:
  using Interface = HostEnumValue;
  using Base::Base;
  void Value(std::int32_t) override { Note(); }
  std::string_view Description() override { return Note(), std::string_view(); }
  void Description(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
};

class NullBitEnumValue final : public HostBitEnumValue, Base {
 public:
  using Interface = HostBitEnumValue;
  using Base::Base;
  void Mask(std::int32_t) override { Note(); }
  void Description(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  void FunctionClass(const Ptr<HostFlagSet>&) override { Note(); }
  Ptr<HostStatusClass> StatusClass() override { return Note(), Get<HostStatusClass>(); }
  void StatusClass(const Ptr<HostStatusClass>&) override { Note(); }
  void Actions(const Ptr<HostItemRef>&) override { Note(); }
};

class NullStatusClass final : public HostStatusClass, Base {
 public:
  using Interface = HostStatusClass;
  using Base::Base;
  Ptr<HostOutputClassList> OutputClasses() override { return Note(), Get<HostOutputClassList>(); }
  void OutputClasses(const Ptr<HostOutputClassList>&) override { Note(); }
  void Flag(std::int32_t, Truth) override { Note(); }
};

class NullOutputClassList final : public HostOutputClassList, Base {
 public:
  using Interface = HostOutputClassList;
  using Base::Base;
  void Add(const Ptr<HostOutputClass>&) override { Note(); }
};

class NullOutputClass final : public HostOutputClass, Base {
 public:
  using Interface = HostOutputClass;
  using Base::Base;
  void Flag(std::int32_t, Truth) override { Note(); }
  void Kind(std::int32_t) override { Note(); }
};

class NullIndexValueList final : public HostIndexValueList, Base {
 public:
  using Interface = HostIndexValueList;
  using Base::Base;
  void Add(const Tagged&) override { Note(); }
};

class NullMenu final : public HostMenu, Base {
 public:
  using Interface = HostMenu;
  using Base::Base;
  Ptr<HostMenuItemList> Items() override { return Note(), Get<HostMenuItemList>(); }
  void Items(const Ptr<HostMenuItemList>&) override { Note(); }
  void Label(std::string_view) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

class NullMenuItemList final : public HostMenuItemList, Base {
 public:
  using Interface = HostMenuItemList;
  using Base::Base;
  void Add(const Ptr<HostMenuItem>&, std::int32_t, std::int32_t) override { Note(); }
};

class NullMenuItem final : public HostMenuItem, Base {
 public:
  using Interface = HostMenuItem;
  using Base::Base;
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  void Qualifier(std::int32_t, Truth) override { Note(); }
};

class NullMethod final : public HostMethod, Base {
 public:
  using Interface = HostMethod;
  using Base::Base;
  Ptr<HostFlagSet> Class() override { return Note(), Get<HostFlagSet>(); }
  void Label(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  Truth Validity() override { return Note(), kTrue; }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

class NullCommand final : public HostCommand, Base {
 public:
  using Interface = HostCommand;
  using Base::Base;
  void Number(std::int32_t) override { Note(); }
  Ptr<HostTransactionList> Transactions() override { return Note(), Get<HostTransactionList>(); }
  Ptr<HostResponseCodeList> ResponseCodes() override { return Note(), Get<HostResponseCodeList>(); }
  void ResponseCodes(const Ptr<HostResponseCodeList>&) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  void Operation(std::int32_t) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

class NullTransactionList final : public HostTransactionList, Base {
 public:
  using Interface = HostTransactionList;
  using Base::Base;
  void Add(const Ptr<HostTransaction>&) override { Note(); }
};

// Request and Reply return the same pooled NullDataItemList, because the pool holds one record per
// class.
class NullTransaction final : public HostTransaction, Base {
 public:
  using Interface = HostTransaction;
  using Base::Base;
  void Number(std::int32_t) override { Note(); }
  Ptr<HostDataItemList> Request() override { return Note(), Get<HostDataItemList>(); }
  void Request(const Ptr<HostDataItemList>&) override { Note(); }
  Ptr<HostDataItemList> Reply() override { return Note(), Get<HostDataItemList>(); }
  void Reply(const Ptr<HostDataItemList>&) override { Note(); }
};

class NullDataItemList final : public HostDataItemList, Base {
 public:
  using Interface = HostDataItemList;
  using Base::Base;
  void Add(const Ptr<HostDataItem>&, std::int32_t, std::int32_t) override { Note(); }
};

class NullDataItem final : public HostDataItem, Base {
 public:
  using Interface = HostDataItem;
  using Base::Base;
  void Mask(std::int32_t) override { Note(); }
  void IsIndex(Truth) override { Note(); }
  void IsInfo(Truth) override { Note(); }
  void Kind(std::int32_t) override { Note(); }
  void Constant(const Tagged&) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
};

class NullResponseCodeList final : public HostResponseCodeList, Base {
 public:
  using Interface = HostResponseCodeList;
  using Base::Base;
  void Add(const Ptr<HostResponseCode>&) override { Note(); }
};

class NullResponseCode final : public HostResponseCode, Base {
 public:
  using Interface = HostResponseCode;
  using Base::Base;
  void Code(std::int32_t) override { Note(); }
  void Description(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  void Type(std::int32_t) override { Note(); }
};

// Refreshed and Triggers likewise share the single pooled NullRefCollection, and setting either
// one changes nothing.
class NullRelation final : public HostRelation, Base {
 public:
  using Interface = HostRelation;
  using Base::Base;
  Ptr<HostRefCollection> Refreshed() override { return Note(), Get<HostRefCollection>(); }
  void Refreshed(const Ptr<HostRefCollection>&) override { Note(); }
  Ptr<HostRefCollection> Triggers() override { return Note(), Get<HostRefCollection>(); }
  void Triggers(const Ptr<HostRefCollection>&) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

class NullRefCollection final : public HostRefCollection, Base {
 public:
  using Interface = HostRefCollection;
  using Base::Base;
  void Add(const Ptr<HostItemRef>&) override { Note(); }
};

class NullItemArray final : public HostItemArray, Base {
 public:
  using Interface = HostItemArray;
  using Base::Base;
  void Help(std::string_view) override { Note(); }
  Ptr<HostElementList> Elements() override { return Note(), Get<HostElementList>(); }
  void Elements(const Ptr<HostElementList>&) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

// Count reports 0, yet Item returns the pooled NullElement for any index with no range check.
// Loops bounded by Count therefore never call Item, while direct indexing still gets a record.
class NullElementList final : public HostElementList, Base {
 public:
  using Interface = HostElementList;
  using Base::Base;
  void Add(const Ptr<HostElement>&, std::int32_t, std::int32_t) override { Note(); }
  std::int32_t Count() override { return Note(), 0; }
  Ptr<HostElement> Item(std::int32_t) override { return Note(), Get<HostElement>(); }
};

class NullElement final : public HostElement, Base {
 public:
  using Interface = HostElement;
  using Base::Base;
  std::int16_t Index() override { return Note(), std::int16_t{0}; }
  void Index(std::int32_t) override { Note(); }
  void Description(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
};

class NullCollection final : public HostCollection, Base {
 public:
  using Interface = HostCollection;
  using Base::Base;
  Ptr<HostMemberList> Members() override { return Note(), Get<HostMemberList>(); }
  void Members(const Ptr<HostMemberList>&) override { Note(); }
  void Label(std::string_view) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
  Ptr<HostItem> AsItem() override { return Note(), Get<HostItem>(); }
};

class NullMemberList final : public HostMemberList, Base {
 public:
  using Interface = HostMemberList;
  using Base::Base;
  void Add(const Ptr<HostMember>&) override { Note(); }
};

class NullMember final : public HostMember, Base {
 public:
  using Interface = HostMember;
  using Base::Base;
  void Name(std::string_view) override { Note(); }
  void Description(std::string_view) override { Note(); }
  void Help(std::string_view) override { Note(); }
  void Ref(const Ptr<HostItemRef>&) override { Note(); }
};

// Value returns a new empty string and Element returns 0 for any index, whatever Size or Value set
// before.
class NullLocalArray final : public MethodLocalArray, Base {
 public:
  using Interface = MethodLocalArray;
  using Base::Base;
  void Size(std::int32_t) override { Note(); }
  std::string Value() override { return Note(), std::string(); }
  void Value(std::string_view) override { Note(); }
  std::uint8_t Element(std::int32_t) override { return Note(), std::uint8_t{0}; }
};

class NullLocals final : public MethodLocals, Base {
 public:
  using Interface = MethodLocals;
  using Base::Base;
  void AddArray(std::string_view, const Ptr<MethodLocalArray>&) override { Note(); }
  // The pointer is neither read nor written, so the caller's long keeps whatever value it had.
  void AddLong(std::string_view, std::int32_t*) override { Note(); }
};

// Count is 0 and Item returns the pooled NullItemRef for any index. NullRun and NullHost::object
// hand out this same record.
class NullRefSequence final : public HostRefSequence, Base {
 public:
  using Interface = HostRefSequence;
  using Base::Base;
  std::int32_t Count() override { return Note(), 0; }
  Ptr<HostItemRef> Item(std::int32_t) override { return Note(), Get<HostItemRef>(); }
};

// The null runtime's answers: every call counted, the null sequence where
// one is handed out, empty dictionary texts, otherwise the plain answers.
class NullRun : public test::RuntimeScript {
 public:
  // Holds its own pointer to Parts, since the script does not derive from Base.
  explicit NullRun(P& p) : p_(&p) {}
  template <class... Args>
  void Note(std::string_view, const Args&...) const {
    Count(*p_);
  }
  // Returns the pooled NullRefSequence as a HostObject pointer; AbortMethods and NullHost::object
  // return the same record.
  Ptr<HostObject> SecondInterface() const { return Give<HostRefSequence>(*p_); }
  Ptr<HostRefSequence> AbortMethods() const { return Give<HostRefSequence>(*p_); }
  // Returns an empty string for every key.
  std::string Dictionary(std::string_view) const { return {}; }

 private:
  P* p_;
};

// Its Interface is HostMethodRuntime, so NullClass<HostMethodRuntime> resolves here and
// GetMethodRuntime on the component model returns this pooled record. The Parts reference is
// passed on to FakeRuntime's constructor.
class NullRuntime final : public test::FakeRuntime<NullRun> {
 public:
  using Interface = HostMethodRuntime;
  explicit NullRuntime(P& p) : FakeRuntime(p) {}
};

// Each New method counts one call and then goes through Create. In Fresh mode, calling NewVariable
// twice gives two distinct records and adds 2 to the counter. In Shared mode, both calls return
// the pooled NullVariable that NullHost::variable also returns.
class NullFactory final : public HostFactory, Base {
 public:
  using Interface = HostFactory;
  using Base::Base;
  Ptr<HostItemRef> NewItemRef() override { return New<HostItemRef>(); }
  Ptr<HostVariable> NewVariable() override { return New<HostVariable>(); }
  Ptr<HostMenu> NewMenu() override { return New<HostMenu>(); }
  Ptr<HostMethod> NewMethod() override { return New<HostMethod>(); }
  Ptr<HostItemArray> NewItemArray() override { return New<HostItemArray>(); }
  Ptr<HostCollection> NewCollection() override { return New<HostCollection>(); }
  Ptr<HostCommand> NewCommand() override { return New<HostCommand>(); }
  Ptr<HostRelation> NewRelation() override { return New<HostRelation>(); }
  Ptr<HostRefList> NewRefList() override { return New<HostRefList>(); }
  Ptr<HostTypeInfo> NewTypeInfo() override { return New<HostTypeInfo>(); }
  Ptr<HostEnumValue> NewEnumValue() override { return New<HostEnumValue>(); }
  Ptr<HostBitEnumValue> NewBitEnumValue() override { return New<HostBitEnumValue>(); }
  Ptr<HostStatusClass> NewStatusClass() override { return New<HostStatusClass>(); }
  Ptr<HostOutputClassList> NewOutputClassList() override { return New<HostOutputClassList>(); }
  Ptr<HostOutputClass> NewOutputClass() override { return New<HostOutputClass>(); }
  Ptr<HostIndexValueList> NewIndexValueList() override { return New<HostIndexValueList>(); }
  Ptr<HostMenuItemList> NewMenuItemList() override { return New<HostMenuItemList>(); }
  Ptr<HostMenuItem> NewMenuItem() override { return New<HostMenuItem>(); }
  Ptr<HostTransaction> NewTransaction() override { return New<HostTransaction>(); }
  Ptr<HostDataItemList> NewDataItemList() override { return New<HostDataItemList>(); }
  Ptr<HostDataItem> NewDataItem() override { return New<HostDataItem>(); }
  Ptr<HostResponseCodeList> NewResponseCodeList() override { return New<HostResponseCodeList>(); }
  Ptr<HostResponseCode> NewResponseCode() override { return New<HostResponseCode>(); }
  Ptr<HostRefCollection> NewRefCollection() override { return New<HostRefCollection>(); }
  Ptr<HostElementList> NewElementList() override { return New<HostElementList>(); }
  Ptr<HostElement> NewElement() override { return New<HostElement>(); }
  Ptr<HostMemberList> NewMemberList() override { return New<HostMemberList>(); }
  Ptr<HostMember> NewMember() override { return New<HostMember>(); }
  Ptr<MethodLocalArray> NewLocalArray() override { return New<MethodLocalArray>(); }
  Ptr<MethodLocals> NewLocals() override { return New<MethodLocals>(); }

 private:
  // Note runs before Create, so the call is counted even in Shared mode, where nothing is
  // allocated.
  template <class I>
  Ptr<I> New() {
    Note();
    return Create<I>(*p_);
  }
};

class NullComponentModel final : public HostComponentModel, Base {
 public:
  using Interface = HostComponentModel;
  using Base::Base;
  // Ignores the number and the name and returns the pooled NullRuntime.
  Ptr<HostMethodRuntime> GetMethodRuntime(std::int32_t, std::string_view) override {
    return Note(), Get<HostMethodRuntime>();
  }
  Ptr<HostItemCollection> Items() override { return Note(), Get<HostItemCollection>(); }
  Ptr<HostMessageLog> MessageLog() override { return Note(), Get<HostMessageLog>(); }
  // Returns a reference to the pooled factory; it stays valid while the owning Parts block holds
  // its pool slot.
  HostFactory& Factory() override { return Note(), *Get<HostFactory>(); }
};

// One shared record of every class.
using Pool = std::tuple<
    std::shared_ptr<NullItemRef>, std::shared_ptr<NullItem>, std::shared_ptr<NullItemCollection>,
    std::shared_ptr<NullMessageLog>, std::shared_ptr<NullKernel>, std::shared_ptr<NullRefList>,
    std::shared_ptr<NullVariable>, std::shared_ptr<NullFlagSet>, std::shared_ptr<NullTypeInfo>,
    std::shared_ptr<NullEnumValue>, std::shared_ptr<NullBitEnumValue>, std::shared_ptr<NullStatusClass>,
    std::shared_ptr<NullOutputClassList>, std::shared_ptr<NullOutputClass>,
    std::shared_ptr<NullIndexValueList>, std::shared_ptr<NullMenu>, std::shared_ptr<NullMenuItemList>,
    std::shared_ptr<NullMenuItem>, std::shared_ptr<NullMethod>, std::shared_ptr<NullCommand>,
    std::shared_ptr<NullTransactionList>, std::shared_ptr<NullTransaction>, std::shared_ptr<NullDataItemList>,
    std::shared_ptr<NullDataItem>, std::shared_ptr<NullResponseCodeList>, std::shared_ptr<NullResponseCode>,
    std::shared_ptr<NullRelation>, std::shared_ptr<NullRefCollection>, std::shared_ptr<NullItemArray>,
    std::shared_ptr<NullElementList>, std::shared_ptr<NullElement>, std::shared_ptr<NullCollection>,
    std::shared_ptr<NullMemberList>, std::shared_ptr<NullMember>, std::shared_ptr<NullLocalArray>,
    std::shared_ptr<NullLocals>, std::shared_ptr<NullRefSequence>, std::shared_ptr<NullRuntime>,
    std::shared_ptr<NullFactory>, std::shared_ptr<NullComponentModel>>;

// The null-host class that answers the interface I.
template <class I, class Tuple>
struct ClassOf;
// Reaching the empty tuple means no class matched. The resulting void is what Give's static_assert
// rejects.
template <class I>
struct ClassOf<I, std::tuple<>> {
  using type = void;
};
template <class I, class N, class... Rest>
struct ClassOf<I, std::tuple<std::shared_ptr<N>, Rest...>> {
  using type = std::conditional_t<std::is_same_v<typename N::Interface, I>, N,
                                  typename ClassOf<I, std::tuple<Rest...>>::type>;
};
// Only the Interface alias is compared, not base classes, so an interface a class merely inherits
// from does not resolve to it.
template <class I>
using NullClass = typename ClassOf<I, Pool>::type;

}  // namespace

// Shared state behind a NullHost. Every record points at it, so it lives behind NullHost's
// unique_ptr and its address never changes.
struct NullHost::Parts {
  // Fields are initialised in declaration order, so mode and calls are set and pool holds empty
  // pointers before the body runs. The body then fills each slot with a record of that slot's
  // class, built from this Parts block. No HostScope is open here, so InNullHost stays false while
  // the pool is built.
  explicit Parts(Records m) : mode(m) {
    std::apply(
        [&](auto&... slot) {
          ((slot = std::make_shared<typename std::decay_t<decltype(slot)>::element_type>(*this)), ...);
        },
        pool);
  }
  Records mode;
  // Number of counted interface calls since construction or the last ResetCalls; the NullHost
  // accessors themselves do not count.
  std::uint64_t calls = 0;
  Pool pool;
};

namespace {

void Count(P& p) { ++p.calls; }

template <class I>
Ptr<I> Give(P& p) {
  // Rejects at compile time any interface that no pool class declares as its Interface.
  static_assert(!std::is_void_v<NullClass<I>>, "no null-host class answers this interface");
  // Lookup by type works because each class appears once in Pool, and the same record is returned
  // on every call.
  return std::get<std::shared_ptr<NullClass<I>>>(p.pool);
}

template <class I>
Ptr<I> Create(P& p) {
  // Shared mode reuses the pooled record and leaves InNullHost false.
  if (p.mode == NullHost::Records::Shared) return Give<I>(p);
  // The scope covers the allocation and the record's constructor, so any code reached from there
  // sees InNullHost true on this thread.
  HostScope scope;
  return std::make_shared<NullClass<I>>(p);
}

}  // namespace

// Building Parts allocates the whole pool up front, in either mode.
NullHost::NullHost(Records mode) : p_(std::make_unique<Parts>(mode)) {}
NullHost::~NullHost() = default;

// These accessors hand out pooled records without counting a call; the references stay valid for
// the NullHost's lifetime.
HostKernel& NullHost::kernel() { return *Give<HostKernel>(*p_); }
HostComponentModel& NullHost::component_model() { return *Give<HostComponentModel>(*p_); }
// command_list and relation_list return the same pooled NullRefList, because the pool holds one
// per class.
HostRefList& NullHost::command_list() { return *Give<HostRefList>(*p_); }
HostRefList& NullHost::relation_list() { return *Give<HostRefList>(*p_); }

Ptr<HostVariable> NullHost::variable() { return Give<HostVariable>(*p_); }
Ptr<HostMenu> NullHost::menu() { return Give<HostMenu>(*p_); }
Ptr<HostMethod> NullHost::method() { return Give<HostMethod>(*p_); }
Ptr<HostItemArray> NullHost::array() { return Give<HostItemArray>(*p_); }
Ptr<HostCollection> NullHost::collection() { return Give<HostCollection>(*p_); }
Ptr<HostCommand> NullHost::command() { return Give<HostCommand>(*p_); }
Ptr<HostRelation> NullHost::relation() { return Give<HostRelation>(*p_); }
// Returns the pooled NullRefSequence as a HostObject, the same record that NullRun gives out.
Ptr<HostObject> NullHost::object() { return Give<HostRefSequence>(*p_); }

// For example, after ResetCalls, calling variable(), then Type() on the result, then EnumValue(3)
// on that leaves calls() at 2, because the accessor is not counted.
std::uint64_t NullHost::calls() const { return p_->calls; }
void NullHost::ResetCalls() { p_->calls = 0; }

}  // namespace kvx::bench
