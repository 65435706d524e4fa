/*
 * Each HostFactory operation writes a call named after itself to the shared journal, then builds
 * the host's record class through Make. The component's creations are thus journaled, while the
 * host's own go to Make directly. Each record gets the factory's journal, and Make hands
 * variables, methods and commands their parts.
 */
#include "host/core/factory.h"

namespace kvx::host {

Ptr<HostItemRef> Factory::NewItemRef() { return New<ItemRef>("NewItemRef"); }
// Comes with a fresh flag set sized by VarClass::Count and its own TypeInfo, both on the same
// journal.
Ptr<HostVariable> Factory::NewVariable() { return New<Variable>("NewVariable"); }
Ptr<HostMenu> Factory::NewMenu() { return New<Menu>("NewMenu"); }
// Comes with a flag set sized by MethodClass::Count.
Ptr<HostMethod> Factory::NewMethod() { return New<Method>("NewMethod"); }
Ptr<HostItemArray> Factory::NewItemArray() { return New<ItemArray>("NewItemArray"); }
Ptr<HostCollection> Factory::NewCollection() { return New<Collection>("NewCollection"); }
// Comes with its own TransactionList on the same journal.
Ptr<HostCommand> Factory::NewCommand() { return New<Command>("NewCommand"); }
Ptr<HostRelation> Factory::NewRelation() { return New<Relation>("NewRelation"); }
Ptr<HostRefList> Factory::NewRefList() { return New<RefList>("NewRefList"); }
// A type record made here is separate from the one Make gives each variable.
Ptr<HostTypeInfo> Factory::NewTypeInfo() { return New<TypeInfo>("NewTypeInfo"); }
Ptr<HostEnumValue> Factory::NewEnumValue() { return New<EnumValue>("NewEnumValue"); }
Ptr<HostBitEnumValue> Factory::NewBitEnumValue() { return New<BitEnumValue>("NewBitEnumValue"); }
Ptr<HostStatusClass> Factory::NewStatusClass() { return New<StatusClass>("NewStatusClass"); }
Ptr<HostOutputClassList> Factory::NewOutputClassList() { return New<OutputClassList>("NewOutputClassList"); }
Ptr<HostOutputClass> Factory::NewOutputClass() { return New<OutputClass>("NewOutputClass"); }
Ptr<HostIndexValueList> Factory::NewIndexValueList() { return New<IndexValueList>("NewIndexValueList"); }
Ptr<HostMenuItemList> Factory::NewMenuItemList() { return New<MenuItemList>("NewMenuItemList"); }
Ptr<HostMenuItem> Factory::NewMenuItem() { return New<MenuItem>("NewMenuItem"); }
Ptr<HostTransaction> Factory::NewTransaction() { return New<Transaction>("NewTransaction"); }
Ptr<HostDataItemList> Factory::NewDataItemList() { return New<DataItemList>("NewDataItemList"); }
Ptr<HostDataItem> Factory::NewDataItem() { return New<DataItem>("NewDataItem"); }
Ptr<HostResponseCodeList> Factory::NewResponseCodeList() {
  return New<ResponseCodeList>("NewResponseCodeList");
}
Ptr<HostResponseCode> Factory::NewResponseCode() { return New<ResponseCode>("NewResponseCode"); }
Ptr<HostRefCollection> Factory::NewRefCollection() { return New<RefCollection>("NewRefCollection"); }
Ptr<HostElementList> Factory::NewElementList() { return New<ElementList>("NewElementList"); }
Ptr<HostElement> Factory::NewElement() { return New<Element>("NewElement"); }
Ptr<HostMemberList> Factory::NewMemberList() { return New<MemberList>("NewMemberList"); }
Ptr<HostMember> Factory::NewMember() { return New<Member>("NewMember"); }
Ptr<MethodLocalArray> Factory::NewLocalArray() { return New<LocalArray>("NewLocalArray"); }
Ptr<MethodLocals> Factory::NewLocals() { return New<Locals>("NewLocals"); }

}  // namespace kvx::host
