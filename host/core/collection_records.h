// The records of relations, arrays (with their elements) and collections
// (with their members).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/record_base.h"

namespace kvx::host {

// Its entries may be nothing.
using RefCollection = ListRecord<HostRefCollection, ItemRef, "HostRefCollection", true>;

// A relation's two reference lists, refreshed and triggers, each unset until its setter is called.
// It derives from std::enable_shared_from_this so that AsItem can return the record itself as an
// item.
class Relation final : public HostRelation, public ItemRecord, public std::enable_shared_from_this<Relation> {
 public:
  struct State {
    std::optional<Ptr<RefCollection>> refreshed, triggers;
  };
  explicit Relation(JournalPtr j) : ItemRecord(std::move(j), "HostRelation") {}
  using ItemRecord::Ref;
  Ptr<HostRefCollection> Refreshed() override;
  void Refreshed(const Ptr<HostRefCollection>& list) override;
  Ptr<HostRefCollection> Triggers() override;
  void Triggers(const Ptr<HostRefCollection>& list) override;
  // Declaring Ref here would hide ItemRecord's other Ref overloads; the using-declaration above
  // keeps them callable through this class.
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 private:
  State s_;
};

// An entry of an array's element list. Every field stays unset until its setter runs, so the State
// shows which ones a caller supplied.
class Element final : public HostElement, public Record {
 public:
  struct State {
    std::optional<std::int32_t> index;
    std::optional<std::string> description, help;
    std::optional<Ptr<ItemRef>> ref;
  };
  explicit Element(JournalPtr j) : Record(std::move(j), "HostElement") {}
  // Returns 16 bits, although the setter takes 32.
  std::int16_t Index() override;
  void Index(std::int32_t index) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

// A list of Element records. Count and Item read the entries_ that ListRecord holds.
class ElementList final : public ListRecord<HostElementList, Element, "HostElementList"> {
 public:
  using ListRecord::ListRecord;
  std::int32_t Count() override;
  Ptr<HostElement> Item(std::int32_t position) override;
};

// An array with its help text and its element list. Like Relation and Collection it is an
// ItemRecord, so its reference goes through WriteRef rather than into its State.
class ItemArray final : public HostItemArray,
                        public ItemRecord,
                        public std::enable_shared_from_this<ItemArray> {
 public:
  struct State {
    std::optional<std::string> help;
    std::optional<Ptr<ElementList>> elements;
  };
  explicit ItemArray(JournalPtr j) : ItemRecord(std::move(j), "HostItemArray") {}
  using ItemRecord::Ref;
  void Help(std::string_view text) override;
  Ptr<HostElementList> Elements() override;
  void Elements(const Ptr<HostElementList>& list) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 protected:
  // Gives the array as an array view through its shared owner. Calling it on a record not held by
  // a std::shared_ptr throws std::bad_weak_ptr.
  Ptr<HostArrayView> ThisArray() override { return shared_from_this(); }

 private:
  State s_;
};

// A collection's member: its name, its texts and its own reference, each optional until set.
class Member final : public HostMember, public Record {
 public:
  struct State {
    std::optional<std::string> name, description, help;
    std::optional<Ptr<ItemRef>> ref;
  };
  explicit Member(JournalPtr j) : Record(std::move(j), "HostMember") {}
  void Name(std::string_view name) override;
  void Description(std::string_view text) override;
  void Help(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  const State& state() const { return s_; }

 private:
  State s_;
};

using MemberList = ListRecord<HostMemberList, Member, "HostMemberList">;

// A collection with its label and member list, registered as an item in the same way as Relation
// and ItemArray.
class Collection final : public HostCollection,
                         public ItemRecord,
                         public std::enable_shared_from_this<Collection> {
 public:
  struct State {
    std::optional<std::string> label;
    std::optional<Ptr<MemberList>> members;
  };
  explicit Collection(JournalPtr j) : ItemRecord(std::move(j), "HostCollection") {}
  using ItemRecord::Ref;
  Ptr<HostMemberList> Members() override;
  void Members(const Ptr<HostMemberList>& list) override;
  void Label(std::string_view text) override;
  void Ref(const Ptr<HostItemRef>& ref) override;
  Ptr<HostItem> AsItem() override;
  const State& state() const { return s_; }

 protected:
  Ptr<HostCollectionView> ThisCollection() override { return shared_from_this(); }

 private:
  State s_;
};

}  // namespace kvx::host
