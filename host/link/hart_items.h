// The data items of a transaction on the wire: which bytes carry which
// variable, taken from the component's own command description and the
// types of the variables it names.
//
// Widths follow from the variable's type: a float takes 4 bytes (IEEE 754
// single precision, most significant byte first); integer, unsigned,
// enumerated, bit-enumerated and index types their size; ASCII its size in
// characters; packed ASCII three bytes for every four characters; a date 3
// bytes (day, month, year - 1900). A constant item takes one byte.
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

#include "host/core/records.h"
#include "model/tagged.h"

namespace kvx::host {

// A problem with the items or values of an exchange, in one line.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a variable travels: its type code and its width in bytes (0 where
// the type gives none).
struct WireType {
  std::int32_t code = -1;
  std::size_t width = 0;
  // Packed ASCII: the number of characters.
  std::size_t chars = 0;
};

// The wire form of a variable's type record; a type without a width
// (a type code the wire does not know, a missing size) has width 0.
WireType WireTypeOf(const TypeInfo& type);

struct WireItem {
  std::string name;                      // the variable; empty on a constant
  std::optional<std::int64_t> constant;  // a constant item's value
  WireType type;
  std::uint8_t mask = 0;
  bool is_index = false, is_info = false;
};
using WireItems = std::vector<WireItem>;

// The whole part of a value as a 64-bit integer; 0 for NaN and for values
// beyond 64 bits (converting those is undefined).
std::int64_t WholePart(double v);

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

// The bytes of one value of a type (mask 0). Throws WireError with a line
// that says why the value does not fit.
std::vector<std::uint8_t> EncodeValue(const WireType& type, const Tagged& value);
// The value that the bytes of a type carry: floats as 64-bit floats,
// texts as texts, dates as the 24-bit number of their three bytes, one-byte
// numbers as bytes, wider ones as 32-bit integers.
Tagged DecodeValue(const WireType& type, std::span<const std::uint8_t> bytes);

// A value as the host keeps it for a variable of this type (the kinds
// DecodeValue gives; a date text "YYYY-MM-DD" becomes its number); other
// texts and the empty value stay as they are.
Tagged HostValue(const WireType& type, const Tagged& value);

}  // namespace kvx::host
