// The data items of a transaction on the wire: which bytes carry which
// variable, taken from the component's own command description and the
// types of the variables it names.
//
// A value travels as the codec of its type code puts it (host/core/codec.h);
// a constant item takes one byte.
// Consecutive items with masks share one byte as long as their masks do
// not overlap (hardware revision 0xF8 and signalling code 0x07).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/codec.h"
#include "host/core/records.h"
#include "model/tagged.h"

namespace kvx::host {

struct WireItem {
  std::string name;                      // the variable; empty on a constant
  std::optional<std::int64_t> constant;  // a constant item's value
  WireType type;
  std::uint8_t mask = 0;
  bool is_index = false, is_info = false;
};
using WireItems = std::vector<WireItem>;

// A constant item: one unsigned byte holding the description's constant
// (0 when it gives none).
WireItem ConstantItem(const std::optional<Tagged>& constant);

using TypeLookup = std::function<WireType(std::string_view variable)>;
using ValueLookup = std::function<Tagged(std::string_view variable)>;

// The items of one list of a transaction, in wire order. Throws WireError
// for a reference item without a reference (an index that selects no
// element) and for a variable whose type has no width.
WireItems ItemsOf(const DataItemList& list, const TypeLookup& type_of);

// The bytes of the items with the values that `value_of` gives. Throws
// WireError naming the item whose value does not fit.
std::vector<std::uint8_t> EncodeItems(const WireItems& items, const ValueLookup& value_of);

struct ItemValue {
  std::size_t item;  // position in the item list
  Tagged value;
};
// The values of the items from the front of `bytes`; `used` receives the
// number of bytes the items took. Throws WireError when the bytes end
// before the items do, or a constant item holds another value.
std::vector<ItemValue> DecodeItems(const WireItems& items, std::span<const std::uint8_t> bytes,
                                   std::size_t* used = nullptr);
// As a host reads a reply: the items whose bytes came, in full; the
// positions of those the bytes end before go to `missing` (a device that
// sends fewer bytes than the layout). Bytes after the last item are not
// read. Throws WireError when a constant item holds another value.
std::vector<ItemValue> DecodeSent(const WireItems& items, std::span<const std::uint8_t> bytes,
                                  std::vector<std::size_t>& missing);

}  // namespace kvx::host
