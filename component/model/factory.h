// Creation of new, empty host records: the only way the component obtains a
// record that the host did not hand it.
#pragma once

#include "model/records.h"
#include "model/runtime.h"

namespace kvx {

// Abstract maker of new, empty host records, reached through HostComponentModel::Factory(); the
// host implements it and the component only calls it.
class KVX_CONTRACT HostFactory {
 public:
  // Virtual so that an implementation is destroyed correctly when deleted through a HostFactory
  // pointer.
  virtual ~HostFactory() = default;
  // Each New* call returns a Ptr, so calling through a result that comes back null throws
  // HostError (kErrObjectNotSet) instead of crashing.
  virtual Ptr<HostItemRef> NewItemRef() = 0;
  virtual Ptr<HostVariable> NewVariable() = 0;
  virtual Ptr<HostMenu> NewMenu() = 0;
  virtual Ptr<HostMethod> NewMethod() = 0;
  virtual Ptr<HostItemArray> NewItemArray() = 0;
  virtual Ptr<HostCollection> NewCollection() = 0;
  virtual Ptr<HostCommand> NewCommand() = 0;
  virtual Ptr<HostRelation> NewRelation() = 0;
  virtual Ptr<HostRefList> NewRefList() = 0;
  virtual Ptr<HostTypeInfo> NewTypeInfo() = 0;
  virtual Ptr<HostEnumValue> NewEnumValue() = 0;
  virtual Ptr<HostBitEnumValue> NewBitEnumValue() = 0;
  virtual Ptr<HostStatusClass> NewStatusClass() = 0;
  virtual Ptr<HostOutputClassList> NewOutputClassList() = 0;
  virtual Ptr<HostOutputClass> NewOutputClass() = 0;
  virtual Ptr<HostIndexValueList> NewIndexValueList() = 0;
  virtual Ptr<HostMenuItemList> NewMenuItemList() = 0;
  virtual Ptr<HostMenuItem> NewMenuItem() = 0;
  virtual Ptr<HostTransaction> NewTransaction() = 0;
  virtual Ptr<HostDataItemList> NewDataItemList() = 0;
  virtual Ptr<HostDataItem> NewDataItem() = 0;
  virtual Ptr<HostResponseCodeList> NewResponseCodeList() = 0;
  virtual Ptr<HostResponseCode> NewResponseCode() = 0;
  virtual Ptr<HostRefCollection> NewRefCollection() = 0;
  virtual Ptr<HostElementList> NewElementList() = 0;
  virtual Ptr<HostElement> NewElement() = 0;
  virtual Ptr<HostMemberList> NewMemberList() = 0;
  virtual Ptr<HostMember> NewMember() = 0;
  // Method-runtime records: a body collects its named local arrays and integer locals in a
  // MethodLocals and hands that to HostMethodRuntime::SetLocals.
  virtual Ptr<MethodLocalArray> NewLocalArray() = 0;
  virtual Ptr<MethodLocals> NewLocals() = 0;
};

}  // namespace kvx
