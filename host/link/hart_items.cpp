/*
 * Turns a description's data item list into wire items with a type and width per variable, then
 * encodes values into bytes and decodes bytes into values along one layout walk. Walk fixes each
 * item's byte offset: masked items pack into a shared byte until a mask overlaps, a constant takes
 * one byte and any other item its type's width. Encoding ORs masked values into their byte and
 * appends the codec's bytes for the rest; decoding either refuses short data at once or lists the
 * items the bytes do not reach, and checks every constant it reads.
 */
#include "host/link/hart_items.h"

#include <bit>
#include <cmath>
#include <limits>

#include "hart/frame.h"
#include "host/core/display_text.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

// The position of the mask's lowest set bit: 0xF8 gives 3, 0x07 gives 0.
int Shift(std::uint8_t mask) { return std::countr_zero(static_cast<unsigned>(mask)); }

// Walks the items and the bytes they take: calls fn(item, offset, width)
// where a masked item that shares the byte of the one before it gets that
// byte's offset.
template <class Fn>
std::size_t Walk(const WireItems& items, Fn&& fn) {
  std::size_t offset = 0;
  std::uint8_t shared = 0;  // mask bits used in the current shared byte
  bool sharing = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const WireItem& item = items[i];
    if (item.mask != 0) {
      // A new shared byte starts when none is open or when this mask overlaps bits already used
      // there; an open byte is closed first by moving the offset on. Masks 0xF8 then 0x07 share
      // offset 0; a further 0x07 overlaps and goes to offset 1.
      if (!sharing || (shared & item.mask) != 0) {
        if (sharing) ++offset;
        sharing = true;
        shared = 0;
      }
      shared |= item.mask;
      fn(i, offset, std::size_t{1});
      continue;
    }
    // A plain item closes any open shared byte before it takes its own bytes.
    if (sharing) ++offset, sharing = false;
    const std::size_t width = item.constant ? 1 : item.type.width;
    fn(i, offset, width);
    offset += width;
  }
  // A shared byte still open after the last item counts toward the total.
  if (sharing) ++offset;
  return offset;
}

}  // namespace

WireItem ConstantItem(const std::optional<Tagged>& constant) {
  WireItem item;
  // The constant cut to its whole part, absent as 0; the one-byte unsigned type matches the single
  // byte Walk gives a constant.
  item.constant = constant ? WholePart(constant->as_double()) : 0;
  item.type = WireType{TypeCode::Unsigned, 1, 0};
  return item;
}

WireItems ItemsOf(const DataItemList& list, const TypeLookup& type_of) {
  WireItems items;
  items.reserve(list.entries().size());
  for (const auto& record : list.entries()) {
    const auto& s = record->state();
    // An item without a kind counts as a reference.
    const bool constant = s.kind.value_or(DataItemKind::Reference) == DataItemKind::Constant;
    WireItem item = constant ? ConstantItem(s.constant) : WireItem{};
    item.mask = static_cast<std::uint8_t>(s.mask);
    item.is_index = s.is_index;
    item.is_info = s.is_info;
    if (!constant) {
      if (!s.ref || !*s.ref) {
        // Items are counted from 1 in the message.
        throw WireError("data item " + std::to_string(items.size() + 1) + " refers to no variable");
      }
      item.name = (*s.ref)->name();
      item.type = type_of(item.name);
      // Walk would give a zero-width item no bytes, so such a type is refused here.
      if (item.type.width == 0) throw WireError("the type of " + item.name + " gives no width on the wire");
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::uint8_t> EncodeItems(const WireItems& items, const ValueLookup& value_of) {
  std::vector<std::uint8_t> out;
  Walk(items, [&](std::size_t i, std::size_t offset, std::size_t) {
    const WireItem& item = items[i];
    const Tagged value =
        item.constant ? Tagged::I32(static_cast<std::int32_t>(*item.constant)) : value_of(item.name);
    const std::string what = item.constant ? "constant item " + std::to_string(i + 1) : item.name;
    if (item.mask != 0) {
      const auto number = NumberOf(value);
      const int shift = Shift(item.mask);
      // The largest value the mask's bits hold: 0xF8 shifted down by 3 is 31, so whole numbers 0
      // to 31 fit, while 32, -1 or 2.5 throw.
      const double limit = static_cast<double>(item.mask >> shift);
      if (!number || *number < 0 || *number > limit || *number != std::floor(*number)) {
        throw WireError(what + ": value " + TaggedText(value, TaggedForm::Wire) +
                        " does not fit the bits of mask " + std::to_string(item.mask));
      }
      // Grows the output with zeros up to the shared byte, so the first masked item of a byte
      // creates it and later ones OR into it.
      if (out.size() <= offset) out.resize(offset + 1, 0);
      out[offset] |= static_cast<std::uint8_t>(static_cast<unsigned>(*number) << shift);
      return;
    }
    // Appending works because Walk visits items in offset order; a codec error is thrown again
    // with the item's name in front.
    try {
      auto bytes = EncodeValue(item.type, value);
      out.insert(out.end(), bytes.begin(), bytes.end());
    } catch (const WireError& e) {
      throw WireError(what + ": " + e.what());
    }
  });
  return out;
}

namespace {

std::vector<ItemValue> Decode(const WireItems& items, std::span<const std::uint8_t> bytes, std::size_t* used,
                              std::vector<std::size_t>* missing) {
  std::vector<ItemValue> values;
  values.reserve(items.size());
  // A walk with an empty callback only measures the layout's total length.
  const std::size_t total = Walk(items, [](std::size_t, std::size_t, std::size_t) {});
  // Without a missing list, short data is refused here, so the per-item check below reaches
  // `missing` only in lenient decoding.
  if (bytes.size() < total && !missing) {
    throw WireError(std::to_string(bytes.size()) + " data bytes where the items need " +
                    std::to_string(total));
  }
  Walk(items, [&](std::size_t i, std::size_t offset, std::size_t width) {
    const WireItem& item = items[i];
    if (offset + width > bytes.size()) {
      missing->push_back(i);
      return;
    }
    auto field = bytes.subspan(offset, width);
    Tagged value;
    if (item.mask != 0) {
      // The byte ANDed with the mask and shifted down, then converted to the item's host type:
      // byte 0x1B with mask 0xF8 gives 3.
      value = HostValue(item.type, Tagged::F64((field[0] & item.mask) >> Shift(item.mask)));
    } else {
      value = DecodeValue(item.type, field);
    }
    // Constants are compared by number after decoding; a mismatch throws in lenient decoding as
    // well.
    if (item.constant && value.as_double() != static_cast<double>(*item.constant)) {
      throw WireError("constant item " + std::to_string(i + 1) + " holds " +
                      TaggedText(value, TaggedForm::Wire) + ", not " + std::to_string(*item.constant));
    }
    values.push_back(ItemValue{i, std::move(value)});
  });
  // `used` is the layout's total, not the length of `bytes`, so trailing bytes stay unread.
  if (used) *used = total;
  return values;
}

}  // namespace

std::vector<ItemValue> DecodeItems(const WireItems& items, std::span<const std::uint8_t> bytes,
                                   std::size_t* used) {
  return Decode(items, bytes, used, nullptr);
}

std::vector<ItemValue> DecodeSent(const WireItems& items, std::span<const std::uint8_t> bytes,
                                  std::vector<std::size_t>& missing) {
  return Decode(items, bytes, nullptr, &missing);
}

}  // namespace kvx::host
