// Every reference by name, checked while the component compiles: action
// lists, unit selectors, copied entry tables and indexed arrays of the
// variables; menu entries; command items; array elements; collection members;
// relations; and the operands of every rule (validity, handling, entry and
// menu-entry conditions). A name that no registration list holds, or that a list of
// another kind holds, stops the build with a message that names the
// referring item and the name:
//
//   static_assert(Resolved<FirstDangling(kMenus)>());
//
// fails with "... [with Problem P = Problem{"menu hmiBlock5_Menu: entry
// HMILANGUAG is no registered variable"}]".
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <variant>

#include "frame/catalog.h"

namespace kvx::frame {

// The text of the first dangling reference; empty when there is none. A
// structural value, so that it can be a template argument and appear in the
// compiler's message.
struct Problem {
  char text[160]{};

  constexpr Problem() = default;
  constexpr Problem(std::initializer_list<std::string_view> parts) {  // NOLINT: implicit by design
    std::size_t at = 0;
    for (std::string_view part : parts)
      for (char c : part)
        if (at + 1 < sizeof text) text[at++] = c;
  }
  constexpr bool none() const { return text[0] == '\0'; }
};

// Fails to compile, naming the problem, unless there is none.
template <Problem P>
consteval bool Resolved() {
  static_assert(P.none(), "a reference names no registered item of its kind (the problem is named above)");
  return true;
}

// The kind of the item registered under `name`, or -1.
consteval std::int32_t KindOf(std::string_view name) {
  if (kVariableIndex.Find(name) >= 0) return ItemKind::Variable;
  if (kCommandIndex.Find(name) >= 0) return ItemKind::Command;
  if (kMenuIndex.Find(name) >= 0) return ItemKind::Menu;
  if (kMethodIndex.Find(name) >= 0) return ItemKind::Method;
  if (kRelationIndex.Find(name) >= 0) return ItemKind::Relation;
  if (kArrayIndex.Find(name) >= 0) return ItemKind::Array;
  if (kCollectionIndex.Find(name) >= 0) return ItemKind::Collection;
  return -1;
}

consteval std::string_view KindName(std::int32_t kind) { return NameOf(ItemKind::kNames, kind, "item"); }

// Empty when `name` is registered as an item of `kind`; otherwise what is
// wrong, after `owner` ("menu X: entry").
consteval Problem Check(std::string_view owner, std::string_view name, std::int32_t kind) {
  const std::int32_t found = KindOf(name);
  if (found == kind) return {};
  if (found < 0) return {owner, " ", name, " is no registered ", KindName(kind)};
  return {owner, " ", name, " is a ", KindName(found), ", not a ", KindName(kind)};
}

// Collects the first problem of a row: `check` is a no-op once one is found.
class FirstProblem {
 public:
  consteval void operator()(std::string_view owner, std::string_view name, std::int32_t kind) {
    if (problem_.none()) problem_ = Check(owner, name, kind);
  }
  consteval void operator()(const Problem& problem) {
    if (problem_.none()) problem_ = problem;
  }
  consteval Problem result() const { return problem_; }

 private:
  Problem problem_{};
};

consteval Problem Dangling(const var::Desc& v) {
  FirstProblem check;
  const Problem operand{"variable ", v.name, ": rule operand"};
  for (std::string_view name : v.valid.operands()) check(operand.text, name, ItemKind::Variable);
  for (std::string_view name : v.access.rule().operands()) check(operand.text, name, ItemKind::Variable);
  for (const var::Entry& e : v.type.entries)
    for (std::string_view name : e.when.operands()) check(operand.text, name, ItemKind::Variable);
  const Problem action{"variable ", v.name, ": action"};
  for (auto list : {v.pre_edit, v.post_read, v.post_edit, v.post_write})
    for (std::string_view name : list) check(action.text, name, ItemKind::Method);
  if (v.unit.chosen())
    check(Problem{"variable ", v.name, ": unit selector"}.text, v.unit.by()->selector, ItemKind::Variable);
  if (v.type.copied)
    check(Problem{"variable ", v.name, ": entry table"}.text, v.type.copied->table, ItemKind::Variable);
  if (!v.type.indexed_array.empty())
    check(Problem{"variable ", v.name, ": indexed array"}.text, v.type.indexed_array, ItemKind::Array);
  return check.result();
}

consteval Problem Dangling(const menu::Desc& m) {
  FirstProblem check;
  const Problem entry{"menu ", m.name, ": entry"};
  const Problem from{"menu ", m.name, ": entry from"};
  for (const menu::Entry& e : m.entries) {
    for (std::string_view name : e.when.operands())
      check(Problem{"menu ", m.name, ": rule operand"}.text, name, ItemKind::Variable);
    switch (e.source) {
      case menu::Source::Named:
        check(entry.text, e.name, e.kind);
        break;
      case menu::Source::ElementMember:
        check(from.text, e.element.array, ItemKind::Array);
        break;
      case menu::Source::CollectionMember: {
        const int at = kCollectionIndex.Find(e.collection);
        if (at < 0) {
          check(from.text, e.collection, ItemKind::Collection);
          break;
        }
        const coll::Desc* c = kCollections[static_cast<std::size_t>(at)];
        bool member = false;
        for (const coll::Member& cm : c->members) member = member || cm.name == e.name;
        if (!member)
          check(Problem{"menu ", m.name, ": entry ", e.name, " is no member of collection ", c->name});
        break;
      }
    }
  }
  return check.result();
}

consteval Problem Dangling(const cmd::Desc& c) {
  FirstProblem check;
  const Problem item{"command ", c.name, ": item"};
  for (const cmd::Transaction& t : c.transactions)
    for (auto list : {t.request, t.reply})
      for (const cmd::Item& i : list) {
        // std::get_if compares an address with null, which is no constant
        // with the sanitizers; the alternatives are tested by index instead.
        if (std::holds_alternative<cmd::VariableItem>(i.what))
          check(item.text, std::get<cmd::VariableItem>(i.what).name, ItemKind::Variable);
        if (std::holds_alternative<ref::ElementOf>(i.what)) {
          const ref::ElementOf& element = std::get<ref::ElementOf>(i.what);
          check(item.text, element.array, ItemKind::Array);
          if (!element.index_variable.empty()) check(item.text, element.index_variable, ItemKind::Variable);
        }
        if (std::holds_alternative<ref::MemberOf>(i.what))
          check(item.text, std::get<ref::MemberOf>(i.what).array, ItemKind::Array);
      }
  return check.result();
}

consteval Problem Dangling(const arr::Desc& a) {
  FirstProblem check;
  const Problem element{"array ", a.name, ": element"};
  for (const arr::Element& e : a.elements) {
    if (e.resolved) {
      check(element.text, e.resolved->array, ItemKind::Array);
      if (!e.resolved->index_variable.empty())
        check(element.text, e.resolved->index_variable, ItemKind::Variable);
    } else {
      check(element.text, e.item, e.kind);
    }
  }
  return check.result();
}

consteval Problem Dangling(const coll::Desc& c) {
  FirstProblem check;
  for (const coll::Member& m : c.members)
    check(Problem{"collection ", c.name, ": member ", m.name, " refers to"}.text, m.variable,
          ItemKind::Variable);
  return check.result();
}

consteval Problem Dangling(const rel::Desc& r) {
  FirstProblem check;
  const Problem refreshed{"relation ", r.name, ": refreshed"};
  const Problem trigger{"relation ", r.name, ": trigger"};
  for (std::string_view name : r.refreshed.view()) check(refreshed.text, name, ItemKind::Variable);
  for (std::string_view name : r.triggers.view()) check(trigger.text, name, ItemKind::Variable);
  return check.result();
}

// The first dangling reference of a table (rows or pointers to rows).
template <class Rows>
consteval Problem FirstDangling(const Rows& rows) {
  for (const auto& row : rows) {
    Problem p;
    if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(row)>>)
      p = Dangling(*row);
    else
      p = Dangling(row);
    if (!p.none()) return p;
  }
  return {};
}

}  // namespace kvx::frame
