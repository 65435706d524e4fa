// The host's records and objects as the component uses them: for each record
// its operations, under the host's names and in the order in which the host
// declares them. The host implements these classes; the component only calls
// them, and obtains new, empty records only through the host's factory.
//
// Conventions: texts pass as std::string_view (the host copies what it keeps);
// "nothing" is a null std::shared_ptr; truth values are -1 and 0 (Truth);
// a failing operation throws kvx::HostError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "model/error.h"
#include "model/export.h"
#include "model/tagged.h"

namespace kvx {

class HostObject;
class HostItemRef;
class HostItem;
class HostComponentModel;
class HostItemCollection;
class HostMessageLog;
class HostKernel;
class HostRefList;
class HostVariable;
class HostFlagSet;
class HostTypeInfo;
class HostEnumValue;
class HostBitEnumValue;
class HostStatusClass;
class HostOutputClassList;
class HostOutputClass;
class HostIndexValueList;
class HostMenu;
class HostMenuItemList;
class HostMenuItem;
class HostMethod;
class HostCommand;
class HostTransactionList;
class HostTransaction;
class HostDataItemList;
class HostDataItem;
class HostResponseCodeList;
class HostResponseCode;
class HostRelation;
class HostRefCollection;
class HostItemArray;
class HostElementList;
class HostElement;
class HostCollection;
class HostMemberList;
class HostMember;
class HostMethodRuntime;
class HostFactory;

// A shared, reference-counted host object. Calling through nothing (a null
// pointer) is a failing host call, as in the host's own object model: it
// throws HostError instead of crashing.
template <class T>
class Ptr : public std::shared_ptr<T> {
 public:
  using std::shared_ptr<T>::shared_ptr;
  Ptr() = default;
  Ptr(std::shared_ptr<T> p) : std::shared_ptr<T>(std::move(p)) {}  // NOLINT: implicit by design
  template <class U>
  Ptr(const Ptr<U>& p) : std::shared_ptr<T>(p) {}  // NOLINT: derived to base

  T* operator->() const { return &**this; }
  T& operator*() const {
    T* p = this->get();
    if (p == nullptr) throw HostError(kErrObjectNotSet, "KVXBRN_V11430301", "Object variable not set");
    return *p;
  }
};

// The array view that GetArrayElement and IndexedArray take, and the
// collection view that GetCollectionMember takes, are the records themselves.
using HostArrayView = HostItemArray;
using HostCollectionView = HostCollection;

// Common base of every host record and object.
class KVX_CONTRACT HostObject {
 public:
  virtual ~HostObject() = default;
};

// ---------------------------------------------------------------------------
// References, items, component model, kernel

class KVX_CONTRACT HostItemRef : public HostObject {
 public:
  virtual std::string_view Name() const = 0;
  virtual std::int32_t Kind() const = 0;
  virtual void Init(std::string_view name, std::int32_t kind) = 0;
};

class KVX_CONTRACT HostItem : public HostObject {
 public:
  virtual Ptr<HostItemRef> Ref() = 0;
  virtual Ptr<HostVariable> AsVariable() = 0;
  virtual Ptr<HostMethod> AsMethod() = 0;
  virtual Ptr<HostArrayView> AsArray() = 0;
  virtual Ptr<HostCollectionView> AsCollection() = 0;
};

class KVX_CONTRACT HostComponentModel : public HostObject {
 public:
  virtual Ptr<HostMethodRuntime> GetMethodRuntime(std::int32_t obj, std::string_view name) = 0;
  virtual Ptr<HostItemCollection> Items() = 0;
  virtual Ptr<HostMessageLog> MessageLog() = 0;
  // The platform's creation of new, empty instances of the host's record
  // classes (the host library's "new"). Not an operation of the original
  // item model; it is how the component reaches the host's classes here.
  virtual HostFactory& Factory() = 0;
};

class KVX_CONTRACT HostItemCollection : public HostObject {
 public:
  virtual Ptr<HostItem> Item(const Ptr<HostItemRef>& ref) = 0;
  virtual void Add(const Ptr<HostItem>& item) = 0;
};

class KVX_CONTRACT HostMessageLog : public HostObject {
 public:
  virtual void Write(std::string_view text) = 0;
};

class KVX_CONTRACT HostKernel : public HostObject {
 public:
  virtual Ptr<HostVariable> GetVariable(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItemArray> GetArray(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostCollection> GetCollection(const Ptr<HostItemRef>& ref) = 0;
  // Nothing (null) when the array has no element of that index.
  virtual Ptr<HostItem> GetArrayElement(const Ptr<HostArrayView>& array, const Tagged& index) = 0;
  // Nothing (null) when the collection has no such member.
  virtual Ptr<HostItem> GetCollectionMember(const Ptr<HostCollectionView>& collection,
                                            const Tagged& member) = 0;
  virtual Ptr<HostMethod> GetMethod(const Ptr<HostItemRef>& ref) = 0;
};

class KVX_CONTRACT HostRefList : public HostObject {
 public:
  // before 0 appends, 1 inserts at the front; the third argument is always 0.
  virtual void Add(const Ptr<HostItemRef>& ref, std::int32_t before, std::int32_t third) = 0;
};

// ---------------------------------------------------------------------------
// Variables and their types

class KVX_CONTRACT HostVariable : public HostObject {
 public:
  virtual Ptr<HostFlagSet> Class() = 0;
  virtual void ConstantUnit(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual void Label(std::string_view text) = 0;
  virtual void PreEditActions(const Ptr<HostRefList>& list) = 0;
  virtual void PostEditActions(const Ptr<HostRefList>& list) = 0;
  virtual void PostReadActions(const Ptr<HostRefList>& list) = 0;
  virtual void PostWriteActions(const Ptr<HostRefList>& list) = 0;
  virtual Ptr<HostTypeInfo> Type() = 0;
  virtual void Type(const Ptr<HostTypeInfo>& type) = 0;
  virtual Truth Validity() = 0;
  virtual void Validity(Truth valid) = 0;
  virtual void Handling(std::int32_t index, Truth value) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
  virtual Tagged Value() = 0;
};

class KVX_CONTRACT HostFlagSet : public HostObject {
 public:
  virtual void Flag(std::int32_t index, Truth value) = 0;
};

class KVX_CONTRACT HostTypeInfo : public HostObject {
 public:
  virtual void TypeCode(std::int32_t code) = 0;
  virtual void Size(std::int16_t size) = 0;
  // The unnamed integer attribute: always 0, right after the default formats.
  virtual void Unnamed(std::int16_t value) = 0;
  virtual void MinValue(std::int32_t index, const Tagged& value) = 0;
  virtual void MaxValue(std::int32_t index, const Tagged& value) = 0;
  virtual void ScalingFactor(const Tagged& value) = 0;
  virtual void DisplayFormat(std::string_view format) = 0;
  virtual void EditFormat(std::string_view format) = 0;
  virtual void MaxEnumValue(std::int32_t value) = 0;
  virtual void MaxBitMask(std::int32_t mask) = 0;
  virtual Ptr<HostEnumValue> EnumValue(std::int32_t value) = 0;
  virtual void EnumValue(std::int32_t value, const Ptr<HostEnumValue>& entry) = 0;
  virtual void BitEnumValue(std::int32_t mask, const Ptr<HostBitEnumValue>& entry) = 0;
  virtual Ptr<HostArrayView> IndexedArray() = 0;
  virtual void IndexedArray(const Ptr<HostArrayView>& array) = 0;
  virtual Ptr<HostIndexValueList> IndexValues() = 0;
  virtual void IndexValues(const Ptr<HostIndexValueList>& list) = 0;
};

class KVX_CONTRACT HostEnumValue : public HostObject {
 public:
  virtual void Value(std::int32_t value) = 0;
  virtual std::string_view Description() = 0;
  virtual void Description(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
};

class KVX_CONTRACT HostBitEnumValue : public HostObject {
 public:
  virtual void Mask(std::int32_t mask) = 0;
  virtual void Description(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual void FunctionClass(const Ptr<HostFlagSet>& flags) = 0;
  virtual Ptr<HostStatusClass> StatusClass() = 0;
  virtual void StatusClass(const Ptr<HostStatusClass>& status) = 0;
  virtual void Actions(const Ptr<HostItemRef>& method) = 0;
};

class KVX_CONTRACT HostStatusClass : public HostObject {
 public:
  virtual Ptr<HostOutputClassList> OutputClasses() = 0;
  virtual void OutputClasses(const Ptr<HostOutputClassList>& list) = 0;
  virtual void Flag(std::int32_t index, Truth value) = 0;
};

class KVX_CONTRACT HostOutputClassList : public HostObject {
 public:
  virtual void Add(const Ptr<HostOutputClass>& output) = 0;
};

class KVX_CONTRACT HostOutputClass : public HostObject {
 public:
  virtual void Flag(std::int32_t index, Truth value) = 0;
  virtual void Kind(std::int32_t kind) = 0;
};

class KVX_CONTRACT HostIndexValueList : public HostObject {
 public:
  virtual void Add(const Tagged& value) = 0;
};

// ---------------------------------------------------------------------------
// Menus and methods

class KVX_CONTRACT HostMenu : public HostObject {
 public:
  virtual Ptr<HostMenuItemList> Items() = 0;
  virtual void Items(const Ptr<HostMenuItemList>& list) = 0;
  virtual void Label(std::string_view text) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

class KVX_CONTRACT HostMenuItemList : public HostObject {
 public:
  virtual void Add(const Ptr<HostMenuItem>& entry, std::int32_t a, std::int32_t b) = 0;
};

class KVX_CONTRACT HostMenuItem : public HostObject {
 public:
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual void Qualifier(std::int32_t index, Truth value) = 0;
};

class KVX_CONTRACT HostMethod : public HostObject {
 public:
  virtual Ptr<HostFlagSet> Class() = 0;
  virtual void Label(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual Truth Validity() = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

// ---------------------------------------------------------------------------
// Commands

class KVX_CONTRACT HostCommand : public HostObject {
 public:
  virtual void Number(std::int32_t number) = 0;
  virtual Ptr<HostTransactionList> Transactions() = 0;
  virtual Ptr<HostResponseCodeList> ResponseCodes() = 0;
  virtual void ResponseCodes(const Ptr<HostResponseCodeList>& list) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual void Operation(std::int32_t operation) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

class KVX_CONTRACT HostTransactionList : public HostObject {
 public:
  virtual void Add(const Ptr<HostTransaction>& transaction) = 0;
};

class KVX_CONTRACT HostTransaction : public HostObject {
 public:
  virtual void Number(std::int32_t number) = 0;
  virtual Ptr<HostDataItemList> Request() = 0;
  virtual void Request(const Ptr<HostDataItemList>& list) = 0;
  virtual Ptr<HostDataItemList> Reply() = 0;
  virtual void Reply(const Ptr<HostDataItemList>& list) = 0;
};

class KVX_CONTRACT HostDataItemList : public HostObject {
 public:
  // before 1 inserts at the front; the third argument is always 0.
  virtual void Add(const Ptr<HostDataItem>& item, std::int32_t before, std::int32_t third) = 0;
};

class KVX_CONTRACT HostDataItem : public HostObject {
 public:
  virtual void Mask(std::int32_t mask) = 0;
  virtual void IsIndex(Truth value) = 0;
  virtual void IsInfo(Truth value) = 0;
  virtual void Kind(std::int32_t kind) = 0;
  virtual void Constant(const Tagged& value) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
};

class KVX_CONTRACT HostResponseCodeList : public HostObject {
 public:
  virtual void Add(const Ptr<HostResponseCode>& code) = 0;
};

class KVX_CONTRACT HostResponseCode : public HostObject {
 public:
  virtual void Code(std::int32_t code) = 0;
  virtual void Description(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual void Type(std::int32_t type) = 0;
};

// ---------------------------------------------------------------------------
// Relations, arrays and collections

class KVX_CONTRACT HostRelation : public HostObject {
 public:
  virtual Ptr<HostRefCollection> Refreshed() = 0;
  virtual void Refreshed(const Ptr<HostRefCollection>& list) = 0;
  virtual Ptr<HostRefCollection> Triggers() = 0;
  virtual void Triggers(const Ptr<HostRefCollection>& list) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

class KVX_CONTRACT HostRefCollection : public HostObject {
 public:
  virtual void Add(const Ptr<HostItemRef>& ref) = 0;
};

class KVX_CONTRACT HostItemArray : public HostObject {
 public:
  virtual void Help(std::string_view text) = 0;
  virtual Ptr<HostElementList> Elements() = 0;
  virtual void Elements(const Ptr<HostElementList>& list) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

class KVX_CONTRACT HostElementList : public HostObject {
 public:
  virtual void Add(const Ptr<HostElement>& element, std::int32_t a, std::int32_t b) = 0;
  // Walking the list in order.
  virtual std::int32_t Count() = 0;
  virtual Ptr<HostElement> Item(std::int32_t position) = 0;  // 0-based
};

class KVX_CONTRACT HostElement : public HostObject {
 public:
  virtual std::int16_t Index() = 0;
  virtual void Index(std::int32_t index) = 0;
  virtual void Description(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
};

class KVX_CONTRACT HostCollection : public HostObject {
 public:
  virtual Ptr<HostMemberList> Members() = 0;
  virtual void Members(const Ptr<HostMemberList>& list) = 0;
  virtual void Label(std::string_view text) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
  virtual Ptr<HostItem> AsItem() = 0;
};

class KVX_CONTRACT HostMemberList : public HostObject {
 public:
  virtual void Add(const Ptr<HostMember>& member) = 0;
};

class KVX_CONTRACT HostMember : public HostObject {
 public:
  virtual void Name(std::string_view name) = 0;
  virtual void Description(std::string_view text) = 0;
  virtual void Help(std::string_view text) = 0;
  virtual void Ref(const Ptr<HostItemRef>& ref) = 0;
};

}  // namespace kvx
