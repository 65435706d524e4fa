// The item records of variables, menus and methods.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/record_base.h"
#include "host/core/type_records.h"

namespace kvx::host {

class Variable final : public HostVariable, public ItemRecord, public std::enable_shared_from_this<Variable> {
 public:
  struct State {
    bool valid = true;
    std::optional<std::string> label, help, constant_unit;
    std::optional<std::array<bool, kvx::Handling::Count>> handling;  // [write, read]
    std::optional<Ptr<RefList>> pre_edit, post_edit, post_read, post_write;
    Tagged value;  // the current value, on run-time records
  };
  // A new record holds a class flag set (13 flags) and an empty type record.
  Variable(JournalPtr j, Ptr<FlagSet> class_flags, Ptr<TypeInfo> type);

  using ItemRecord::Ref;
  Ptr<HostFlagSet> Class() override;
  void ConstantUnit(std::string_view text) override;
  void Help(std::string_view text) override;
  void Label(std::string_view text) override;
  void PreEditActions(const Ptr<HostRefList>& list) override;
  void PostEditActions(const Ptr<HostRefList>& list) override;
  void PostReadActions(const Ptr<HostRefList>& list) override;
  void PostWriteActions(const Ptr<HostRefList>& list) override;
  Ptr<HostTypeInfo> Type() override;
  void Type(const Ptr<HostTypeInfo>& type) override;
  Truth Validity() override;
  void Validity(Truth valid) override;
  void Handling(std::int32_t index, Truth value) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  Tagged Value() override;

  const State& state() const { return s_; }
  State& state() { return s_; }
  const Ptr<FlagSet>& class_flags() const { return class_flags_; }
  const Ptr<TypeInfo>& type() const { return type_; }

  // Run-time records compute their attributes on first use: the kernel
  // installs the computation, which runs once, before the first operation
  // other than Value, Ref, AsItem and AsVariable.
  void DeferAttributes(std::function<void(Variable&)> compute) { pending_ = std::move(compute); }
  // Run-time records learn their value when it is used: the kernel installs
  // what runs before Value answers (a read of the device's value on demand).
  void WatchValue(std::function<void(Variable&)> before_use) { before_value_ = std::move(before_use); }

 protected:
  Ptr<HostVariable> ThisVariable() override { return shared_from_this(); }

 private:
  void Settle();
  void WriteActions(std::optional<Ptr<RefList>>& slot, const Ptr<HostRefList>& list, std::string_view op);

  State s_;
  Ptr<FlagSet> class_flags_;
  Ptr<TypeInfo> type_;
  std::function<void(Variable&)> pending_;
  std::function<void(Variable&)> before_value_;
};

// ---------------------------------------------------------------------------
// Menus and methods

class MenuItem final : public HostMenuItem, public Record {
 public:
  struct State {
    std::optional<Ptr<ItemRef>> ref;
    std::map<std::int32_t, bool> qualifiers;
  };
  explicit MenuItem(JournalPtr j) : Record(std::move(j), "HostMenuItem") {}
  void Ref(const Ptr<HostItemRef>& ref) override;
  void Qualifier(std::int32_t index, Truth value) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using MenuItemList = ListRecord<HostMenuItemList, MenuItem, "HostMenuItemList">;

class Menu final : public HostMenu, public ItemRecord, public std::enable_shared_from_this<Menu> {
 public:
  struct State {
    std::optional<std::string> label;
    std::optional<Ptr<MenuItemList>> items;
  };
  explicit Menu(JournalPtr j) : ItemRecord(std::move(j), "HostMenu") {}
  using ItemRecord::Ref;
  Ptr<HostMenuItemList> Items() override;
  void Items(const Ptr<HostMenuItemList>& list) override;
  void Label(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 private:
  State s_;
};

class Method final : public HostMethod, public ItemRecord, public std::enable_shared_from_this<Method> {
 public:
  struct State {
    std::optional<std::string> label, help;
    bool valid = true;
  };
  Method(JournalPtr j, Ptr<FlagSet> class_flags);
  using ItemRecord::Ref;
  Ptr<HostFlagSet> Class() override;
  void Label(std::string_view text) override;
  void Help(std::string_view text) override;
  Truth Validity() override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }
  State& state() { return s_; }
  const Ptr<FlagSet>& class_flags() const { return class_flags_; }

 protected:
  Ptr<HostMethod> ThisMethod() override { return shared_from_this(); }

 private:
  State s_;
  Ptr<FlagSet> class_flags_;
};

}  // namespace kvx::host
