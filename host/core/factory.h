// Creation of new, empty records. The component's creations go through the
// HostFactory operations and are journaled; the host's own creations (the
// records it registers, the run-time records of its kernel) use the Make
// functions, which are not.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/journal.h"
#include "host/core/records.h"
#include "model/factory.h"

namespace kvx::host {

class Factory final : public HostFactory {
 public:
  explicit Factory(JournalPtr journal) : journal_(std::move(journal)) {}

  Ptr<HostItemRef> NewItemRef() override;
  Ptr<HostVariable> NewVariable() override;
  Ptr<HostMenu> NewMenu() override;
  Ptr<HostMethod> NewMethod() override;
  Ptr<HostItemArray> NewItemArray() override;
  Ptr<HostCollection> NewCollection() override;
  Ptr<HostCommand> NewCommand() override;
  Ptr<HostRelation> NewRelation() override;
  Ptr<HostRefList> NewRefList() override;
  Ptr<HostTypeInfo> NewTypeInfo() override;
  Ptr<HostEnumValue> NewEnumValue() override;
  Ptr<HostBitEnumValue> NewBitEnumValue() override;
  Ptr<HostStatusClass> NewStatusClass() override;
  Ptr<HostOutputClassList> NewOutputClassList() override;
  Ptr<HostOutputClass> NewOutputClass() override;
  Ptr<HostIndexValueList> NewIndexValueList() override;
  Ptr<HostMenuItemList> NewMenuItemList() override;
  Ptr<HostMenuItem> NewMenuItem() override;
  Ptr<HostTransaction> NewTransaction() override;
  Ptr<HostDataItemList> NewDataItemList() override;
  Ptr<HostDataItem> NewDataItem() override;
  Ptr<HostResponseCodeList> NewResponseCodeList() override;
  Ptr<HostResponseCode> NewResponseCode() override;
  Ptr<HostRefCollection> NewRefCollection() override;
  Ptr<HostElementList> NewElementList() override;
  Ptr<HostElement> NewElement() override;
  Ptr<HostMemberList> NewMemberList() override;
  Ptr<HostMember> NewMember() override;
  Ptr<MethodLocalArray> NewLocalArray() override;
  Ptr<MethodLocals> NewLocals() override;

  // The host's own creations (not journaled). Records with parts of their
  // own (a variable's class flags and type, a method's class flags, a
  // command's transaction list) come with those parts.
  template <class T>
  Ptr<T> Make() const {
    if constexpr (std::is_same_v<T, Variable>) {
      return std::make_shared<Variable>(journal_, std::make_shared<FlagSet>(journal_, VarClass::Count),
                                        std::make_shared<TypeInfo>(journal_));
    } else if constexpr (std::is_same_v<T, Method>) {
      return std::make_shared<Method>(journal_, std::make_shared<FlagSet>(journal_, MethodClass::Count));
    } else if constexpr (std::is_same_v<T, Command>) {
      return std::make_shared<Command>(journal_, std::make_shared<TransactionList>(journal_));
    } else {
      return std::make_shared<T>(journal_);
    }
  }
  Ptr<ItemRef> MakeRef(std::string_view name, std::int32_t kind) const {
    auto ref = Make<ItemRef>();
    ref->Set(name, kind);
    return ref;
  }

  const JournalPtr& journal() const { return journal_; }

 private:
  template <class T>
  Ptr<T> New(std::string_view op) {
    journal_->Call("HostFactory", op);
    return Make<T>();
  }

  JournalPtr journal_;
};

}  // namespace kvx::host
