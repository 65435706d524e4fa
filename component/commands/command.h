// How a HART command is described: number, operation, transactions and
// response codes, built by one engine.
//
// Request and reply lists are written in wire order, first transmitted byte
// first; the engine adds the items last-first, each at the front of its
// list, so that the host's lists end in wire order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "commands/resolve.h"
#include "common/context.h"

namespace kvx::cmd {

// Where the value of a data item comes from.
enum class Source : std::uint8_t {
  Variable,  // a reference item naming a variable
  Constant,  // a constant item holding a 16-bit integer
  Element,   // a reference item naming the element an index selects
  Member,    // a reference item naming a member of a collection element
};

// A reference item naming a variable; `mask` selects the bits of a shared
// byte.
struct VariableItem {
  std::string_view name{};
  std::int32_t mask = 0;
  bool is_index = false;
  bool is_info = false;
};

// A constant item holding a 16-bit integer.
struct ConstantItem {
  std::int16_t value = 0;
};

// One data item of a request or reply: a variable, a constant, the element
// an index selects or a member of a collection element, one of them only.
// The alternatives stand in the order of `Source`.
struct Item {
  std::variant<VariableItem, ConstantItem, ref::ElementOf, ref::MemberOf> what{};

  constexpr Source source() const { return static_cast<Source>(what.index()); }
};

// A reference item; `mask` selects the bits of a shared byte.
constexpr Item Var(std::string_view variable, std::int32_t mask = 0) {
  return {VariableItem{.name = variable, .mask = mask}};
}
// A reference item that the host takes as information about the exchange.
constexpr Item Info(std::string_view variable) { return {VariableItem{.name = variable, .is_info = true}}; }
// The index variable of an indexed exchange: index and information.
constexpr Item IndexInfo(std::string_view variable) {
  return {VariableItem{.name = variable, .is_index = true, .is_info = true}};
}
constexpr Item Const(std::int16_t value) { return {ConstantItem{value}}; }
constexpr Item ElementAt(const ref::ElementOf& element) { return {element}; }
constexpr Item MemberAt(const ref::MemberOf& member) { return {member}; }

// Every reply starts with the two status bytes.
inline constexpr Item kResponseCode = Var("response_code");
inline constexpr Item kDeviceStatus = Var("device_status");

// A reply list in wire order: the two status items, then `data`.
template <class... Items>
consteval std::array<Item, 2 + sizeof...(Items)> Reply(Items... data) {
  return {kResponseCode, kDeviceStatus, data...};
}

struct Transaction {
  std::int32_t number = 0;
  std::span<const Item> request{};
  std::span<const Item> reply{};
};

struct ResponseCode {
  std::int32_t code = 0;
  std::int32_t type = 0;
  std::string_view description{};
};

struct Desc {
  std::string_view name;
  std::int32_t number = 0;
  std::int32_t operation = 0;
  std::span<const Transaction> transactions{};
  std::span<const ResponseCode> codes{};
};

void Describe(const Desc& desc, const Ctx& ctx, HostCommand& record);

}  // namespace kvx::cmd
