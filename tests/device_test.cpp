// The HART frame codec, the wire form of data items, the simulated device's
// answers to every command it serves, its settings and the built-in
// default state, and the capture file.
#include "device/device.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/descriptions.h"
#include "host/link/hart_items.h"
#include "host/link/hart_link.h"
#include "host/link/pcap.h"
#include "host/link/value_check.h"
#include "host/operation/upload.h"

namespace kvx::host {
namespace {

using device::DefaultState;
using device::Device;

// Turns hex text into bytes. value() throws std::bad_optional_access on text FromHex refuses, so a
// typo in a table fails loudly instead of yielding an empty payload.
std::vector<std::uint8_t> Bytes(std::string_view hex) { return hart::FromHex(hex).value(); }

// ---------------------------------------------------------------------------
// Frames

TEST(HartFrame, EncodesTheLongFrameAndDecodesItBack) {
  // Each case builds a frame to the long address made from 17, 67 and 0x0012D4, compares the
  // encoded bytes when the table gives them, and decodes them back into an equal Frame.
  struct Case {
    hart::FrameKind kind;
    std::uint8_t command;
    std::string data;
    std::string frame;  // empty: only the round trip is checked
  };
  // Twice kMaxData hex digits is kMaxData bytes of 0xaa, so the round trip is also tried at that
  // payload length.
  std::string longest(2 * hart::kMaxData, 'a');
  const Case cases[] = {
      {hart::FrameKind::Request, 0, "", "8291430012d4000096"},
      {hart::FrameKind::Request, 174, "0b6501", "8291430012d4ae030b650154"},
      {hart::FrameKind::Reply, 38, "0040", "8691430012d426020040f6"},
      {hart::FrameKind::Reply, 174, "00000b6501fb05", ""},
      {hart::FrameKind::Request, 17, longest, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.data.substr(0, 16));
    hart::Frame f{c.kind, hart::LongAddress(17, 67, 0x0012D4), c.command, Bytes(c.data)};
    auto bytes = hart::Encode(f);
    if (!c.frame.empty()) {
      EXPECT_EQ(hart::Hex(bytes), c.frame);
    }
    auto back = hart::Decode(bytes);
    // This is an ASSERT rather than an EXPECT because the next line dereferences the decoded
    // frame.
    ASSERT_TRUE(back.frame) << back.error;
    EXPECT_EQ(*back.frame, f);
  }
}

// The last two Frame fields are the address form and the expansion bytes. The cases cover a
// short-address request and its reply, one expansion byte after a long address, and three after a
// short one.
TEST(HartFrame, ShortAddressAndExpansionBytes) {
  struct Case {
    hart::Frame frame;
    std::string bytes;
  };
  const Case cases[] = {
      // Command 0 to polling address 0, and the reply.
      {{hart::FrameKind::Request, hart::ShortAddress(0), 0, {}, hart::AddressForm::Short, {}}, "0280000082"},
      {{hart::FrameKind::Reply, hart::ShortAddress(5), 0, {0, 0}, hart::AddressForm::Short, {}},
       "06850002000081"},
      // One and three expansion bytes after a long address.
      {{hart::FrameKind::Request,
        hart::LongAddress(17, 67, 0x0012D4),
        1,
        {},
        hart::AddressForm::Long,
        {0x01}},
       "a291430012d4010100b6"},
      {{hart::FrameKind::Request, hart::ShortAddress(63), 0, {}, hart::AddressForm::Short, {1, 2, 3}},
       "62bf0102030000dd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto bytes = hart::Encode(c.frame);
    EXPECT_EQ(hart::Hex(bytes), c.bytes);
    auto back = hart::Decode(bytes);
    ASSERT_TRUE(back.frame) << back.error;
    EXPECT_EQ(*back.frame, c.frame);
  }
  // WithPreambles puts the given number of 0xff bytes in front of the frame.
  const auto framed = hart::WithPreambles(Bytes("0280000082"), 5);
  EXPECT_EQ(hart::Hex(framed), "ffffffffff0280000082");
  // AfterPreambles skips leading noise up to a run of 0xff bytes. Here the run of two is found,
  // while the next case, with a single 0xff before the frame, yields nothing.
  auto noisy = Bytes("00ff13ffff0280000082");
  EXPECT_EQ(hart::Hex(hart::AfterPreambles(noisy)), "0280000082");
  EXPECT_TRUE(hart::AfterPreambles(Bytes("00ff0280000082")).empty());
}

// Expected texts are substrings, so messages may carry more detail. The last check in the loop
// makes every message a single line.
TEST(HartFrame, RejectsEveryMalformedFrameWithOneLine) {
  struct Case {
    std::string bytes, error;
  };
  const Case cases[] = {
      {"", "empty frame"},
      {"8291430012d40000", "shorter than the 9 bytes"},
      {"0280", "shorter than the 5 bytes of a short frame"},
      {"8a91430012d4000096", "physical layer"},
      {"0291430012d4000016", "byte count 0 needs a frame of 5 bytes, not 9"},  // a short frame
      {"8191430012d4000095", "delimiter 0x81"},                                // a burst frame
      {"8291430012d4000197", "byte count 1 needs a frame of 10 bytes, not 9"},
      {"8291430012d400000096", "byte count 0 needs a frame of 9 bytes, not 10"},
      {"8291430012d400ff69", "byte count 255 needs a frame of 264 bytes, not 9"},
      {"8291430012d4000097", "checksum 0x97 does not match the frame (0x96)"},
      {"8691430012d400010093", "reply with byte count 1 lacks its two status bytes"},
      {"8691430012d4000092", "reply with byte count 0 lacks its two status bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto d = hart::Decode(Bytes(c.bytes));
    EXPECT_FALSE(d.frame);
    // The decoder's full message goes into the failure output, so a changed wording shows at once.
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    EXPECT_EQ(d.error.find('\n'), std::string::npos);
  }
}

// Encode throws length_error instead of truncating. 256 data bytes exceed what the one-byte count
// can state, and a reply needs its two status bytes, so one data byte is too few.
TEST(HartFrame, EncodeRefusesWhatNoFrameCarries) {
  hart::Frame too_long{hart::FrameKind::Request, {}, 17, std::vector<std::uint8_t>(256)};
  EXPECT_THROW(hart::Encode(too_long), std::length_error);
  hart::Frame reply_without_status{hart::FrameKind::Reply, {}, 0, {0}};
  EXPECT_THROW(hart::Encode(reply_without_status), std::length_error);
}

// SameDevice ignores the master and burst bits in the first address byte. Clearing them with 0x3F
// and setting kBurstMode still matches, while flipping one bit of the device id does not.
TEST(HartFrame, AddressesCompareWithoutMasterAndBurstBits) {
  auto a = hart::LongAddress(17, 67, 0x0012D4);
  EXPECT_EQ(hart::Hex(a), "91430012d4");
  auto b = a;
  b[0] = static_cast<std::uint8_t>(b[0] & 0x3F) | hart::kBurstMode;
  EXPECT_TRUE(hart::SameDevice(a, b));
  b[4] ^= 1;
  EXPECT_FALSE(hart::SameDevice(a, b));
  // A first byte of 0x80 with all other bytes zero counts as a broadcast address.
  EXPECT_TRUE(hart::IsBroadcast(hart::Address{0x80, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Single values and data items

TEST(HartValues, PackedAscii) {
  // Packed ASCII uses six bits per character, so a width of 8 characters takes 6 bytes. FT-101 is
  // padded with spaces, and UnpackAscii returns it without them.
  EXPECT_EQ(hart::Hex(*hart::PackAscii("FT-101", 8)), "194b71c31820");
  EXPECT_EQ(hart::Hex(*hart::PackAscii("ft-101", 8)), "194b71c31820");  // travels in upper case
  EXPECT_EQ(hart::UnpackAscii(Bytes("194b71c31820")), "FT-101");
  // These are the 64 characters from space to underscore, all that six bits can hold. The string
  // ends in '_', so the trailing-space trim keeps all of it.
  std::string every;
  for (char c = ' '; c <= '_'; ++c) every += c;
  EXPECT_EQ(hart::UnpackAscii(*hart::PackAscii(every, 64)), every.substr(0, every.find_last_not_of(' ') + 1));
  // Each of these is refused: non-ASCII bytes, characters outside the packed set ('~', '`',
  // braces) and nine characters for a width of eight.
  for (std::string_view bad : {"caf\xc3\xa9", "a~b", "a`b", "{x}", "NINE CHAR"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hart::PackAscii(bad, 8));
  }
}

// PutFloat appends the four bytes of an IEEE float, most significant first. Here 4.0 becomes
// 40800000.
TEST(HartValues, FloatsDatesAndNumbers) {
  std::vector<std::uint8_t> out;
  hart::PutFloat(4.0f, out);
  EXPECT_EQ(hart::Hex(out), "40800000");
  // The float read from 4080a3d7 compares equal to the double 4.02, which a plain widening of the
  // float would not give. So FloatAsDouble must return the double that matches the float's decimal
  // form.
  EXPECT_EQ(
      hart::FloatAsDouble(hart::GetFloat(std::span<const std::uint8_t, 4>(Bytes("4080a3d7").data(), 4))),
      4.02);
  struct DateCase {
    std::string text;
    std::optional<std::uint32_t> number;
  };
  // The date number is day, month and year minus 1900, one byte each: 2024-03-15 is 0x0F, 0x03,
  // 0x7C (124), giving 0x0F037C. The year byte limits dates to 1900 through 2155.
  const DateCase dates[] = {
      {"2024-03-15", 0x0F037C},     {"2024-02-29", 0x1D027C},     {"1900-01-01", 0x010100},
      {"2155-12-31", 0x1F0CFF},     {"2023-02-29", std::nullopt}, {"1899-12-31", std::nullopt},
      {"2156-01-01", std::nullopt}, {"2024-13-01", std::nullopt}, {"2024-00-10", std::nullopt},
      {"24-01-01", std::nullopt},   {"2024/01/01", std::nullopt},
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(d.text);
    auto parsed = hart::ParseDate(d.text);
    // The parse result must agree with the table before *d.number is dereferenced below.
    ASSERT_EQ(parsed.has_value(), d.number.has_value());
    if (!parsed) continue;
    EXPECT_EQ(hart::DateNumber(*parsed), *d.number);
    // DateOfNumber and DateText must take the number back to the original text, which covers the
    // reverse direction.
    EXPECT_EQ(hart::DateText(*hart::DateOfNumber(*d.number)), d.text);
  }
  EXPECT_FALSE(hart::DateOfNumber(0x1E027C));  // 30 February
}

// Two width-1 items with masks 0xF8 and 0x07 share one byte. hardware_revision 1 in the top five
// bits is 0x08 and signaling code 2 in the low three bits is 0x02, together 0x0a.
TEST(HartItems, MaskedItemsShareOneByte) {
  const WireType unsigned1{TypeCode::Unsigned, 1, 0};
  WireItems items = {
      {"before", std::nullopt, unsigned1, 0, false, false},
      {"hardware_revision", std::nullopt, unsigned1, 0xF8, false, false},
      {"physical_signaling_code", std::nullopt, unsigned1, 0x07, false, false},
      {"after", std::nullopt, {TypeCode::Unsigned, 3, 0}, 0, false, false},
  };
  Values values{{"before", Tagged::Byte(9)},
                {"hardware_revision", Tagged::Byte(1)},
                {"physical_signaling_code", Tagged::Byte(2)},
                {"after", Tagged::I32(0x0012D4)}};
  auto lookup = [&](std::string_view n) { return values.find(n)->second; };
  auto bytes = EncodeItems(items, lookup);
  EXPECT_EQ(hart::Hex(bytes), "090a0012d4");
  std::size_t used = 0;
  // DecodeItems reports through `used` the bytes it consumed. The count is 5 here: one for before,
  // one shared by the masked pair, and three for after.
  auto back = DecodeItems(items, bytes, &used);
  EXPECT_EQ(used, 5u);
  ASSERT_EQ(back.size(), 4u);
  // Each decoded value's item index leads back to its name, and so to the value that was encoded.
  for (const auto& v : back) EXPECT_TRUE(SameValue(v.value, values.find(items[v.item].name)->second));

  values["hardware_revision"] = Tagged::Byte(32);  // five bits hold 0 to 31
  EXPECT_THROW(EncodeItems(items, lookup), WireError);
  // Four bytes cannot hold the five the items need, so decoding throws WireError instead of
  // reading past the end.
  EXPECT_THROW(DecodeItems(items, Bytes("090a0012")), WireError);
}

// An empty hex means EncodeValue must throw WireError. Otherwise the bytes must match, and
// decoding must give what HostValue makes of the input. Examples: 3600 in two bytes is 0e10, -2 is
// fffe, Ascii pads with 0x20 to width 8, 1e39 is beyond float range, and 1.5 is no whole number.
TEST(HartItems, ValuesMustTravelInTheirType) {
  struct Case {
    WireType type;
    Tagged value;
    std::string hex;  // empty: refused
  };
  const Case cases[] = {
      {{TypeCode::Float, 4, 0}, Tagged::F64(-1e21), "e258d727"},
      {{TypeCode::Float, 4, 0}, Tagged::F64(1e39), ""},
      {{TypeCode::Float, 4, 0}, Tagged::Text("1"), ""},
      {{TypeCode::Enumerated, 1, 0}, Tagged::I32(255), "ff"},
      {{TypeCode::Enumerated, 1, 0}, Tagged::I32(256), ""},
      {{TypeCode::Enumerated, 2, 0}, Tagged::I32(3600), "0e10"},
      {{TypeCode::Index, 2, 0}, Tagged::I32(2927), "0b6f"},
      {{TypeCode::Integer, 2, 0}, Tagged::I32(-2), "fffe"},
      {{TypeCode::Unsigned, 1, 0}, Tagged::F64(1.5), ""},
      {{TypeCode::Unsigned, 3, 0}, Tagged::I32(16777215), "ffffff"},
      {{TypeCode::Ascii, 8, 0}, Tagged::Text("ab"), "6162202020202020"},
      {{TypeCode::Ascii, 8, 0}, Tagged::Text("123456789"), ""},
      {{TypeCode::Ascii, 8, 0}, Tagged::Text("\xc3\xa9"), ""},
      {{TypeCode::PackedAscii, 6, 8}, Tagged::Text("FT-101"), "194b71c31820"},
      {{TypeCode::Date, 3, 0}, Tagged::Text("2024-03-15"), "0f037c"},
      {{TypeCode::Date, 3, 0}, Tagged::I32(0x0F037C), "0f037c"},
      {{TypeCode::Date, 3, 0}, Tagged::Text("2024-02-30"), ""},
      {{TypeCode::Date, 3, 0}, Tagged::F64(1e30), ""},  // a whole number beyond 64 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ShowValue(c.value) + " as type " + std::to_string(c.type.code));
    if (c.hex.empty()) {
      EXPECT_THROW(EncodeValue(c.type, c.value), WireError);
      continue;
    }
    auto bytes = EncodeValue(c.type, c.value);
    EXPECT_EQ(hart::Hex(bytes), c.hex);
    EXPECT_TRUE(SameValue(DecodeValue(c.type, bytes), HostValue(c.type, c.value)));
  }
}

// ---------------------------------------------------------------------------
// The simulated device

struct Fixture {
  // Every Fixture opens its own session and device from the default state, so no case sees another
  // case's writes.
  std::unique_ptr<Session> session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  std::unique_ptr<Device> device = std::make_unique<Device>(*session, DefaultState());

  // The reply's data bytes (response code and device status first), or
  // "silent".
  std::string Ask(std::uint8_t command, std::string_view data,
                  std::optional<hart::Address> to = std::nullopt) {
    // Without `to`, the request goes to the device's own address. The silence tests pass other
    // addresses.
    hart::Frame f{hart::FrameKind::Request, to ? *to : device->address(), command, Bytes(data)};
    auto reply = device->Handle(hart::Encode(f));
    // "silent" stands for Handle giving no reply bytes at all, as distinct from a reply with an
    // error code.
    if (!reply) return "silent";
    auto d = hart::Decode(*reply);
    EXPECT_TRUE(d.frame) << d.error;
    EXPECT_EQ(d.frame->kind, hart::FrameKind::Reply);
    EXPECT_EQ(d.frame->command, command);
    return hart::Hex(d.frame->data);
  }
  // The name must exist in the device's values; the value is read as a double.
  double Value(std::string_view name) const { return device->values().find(name)->second.as_double(); }
};

// The request of command 18: tag "LINE 2", descriptor "NEW DESCRIPTOR",
// date 2024-01-01.
const std::string kWriteTagDescriptorDate =
    "309385832820" + std::string("3855e01054c34894143d2820") + "01017c";

// The reply data starts with the response code and the status byte. A refusal is those two bytes
// alone: a non-zero code and a zero status. A write that changes something sets 0x40 in the status
// byte and echoes the request data.
TEST(SimulatedDevice, AnswersEveryCommandItServes) {
  // Command 48 answers with 25 zero bytes after code and status.
  const std::string zeros25(50, '0');
  // Fourteen space bytes pad the text "17" in the command 174 reply for COMMHARTMANUFACTID.
  std::string blanks14;
  for (int i = 0; i < 14; ++i) blanks14 += "20";
  struct Case {
    std::uint8_t command;
    std::string request, reply;
  };
  const Case cases[] = {
      {0, "", "0000fe11430505030408000012d4"},
      {2, "", "00004100000041c80000"},  // 8 mA, 25 %
      {6, "05", "004805"},              // configuration changed; multidrop: loop current fixed
      {6, "10", "0200"},                // above 15
      {6, "", "0500"},
      {11, "194b71c31820", "0000fe11430505030408000012d4"},
      {11, "3d42054a0820", "silent"},  // another tag
      {12, "", "00000cf49604e835c6014c1435123cd0473855090e018c3d7820"},
      {13, "", "0000194b71c318203411cd15415280c24e160c600f037c"},
      {15, "", "00000100fb42480000000000003f8000000011"},
      {16, "", "000000041b"},
      {17, "20530c3e0820820820820820820820820820820820820820",
       "004020530c3e0820820820820820820820820820820820820820"},
      {17, "00", "0500"},
      {18, kWriteTagDescriptorDate, "0040" + kWriteTagDescriptorDate},
      {19, "000100", "0040000100"},
      {38, "", "0000"},
      {48, "", "0000" + zeros25},
      {174, "0b6501", "00000b6501fb05"},               // CURROUTPSPAN
      {174, "026a01", "0000026a01fb41480000"},         // MEASVARVOLFLOW 12.5
      {174, "1f6c01", "00001f6c01fb3137" + blanks14},  // COMMHARTMANUFACTID "17"
      {174, "000202", "0000000202fb44"},               // HWBLOCKTABLEENTRY2
      {174, "000203", "0000000203fb48"},
      {174, "000204", "0000000204fb4c"},
      {174, "000302", "0200"},  // sub-index 2 has index 2 only
      {174, "000501", "0200"},  // no parameter at index 5
      {174, "0b6505", "0200"},  // no sub-index 5
      {174, "0b65", "0500"},
      {175, "0b6501fb09", "00400b6501fb09"},
      {175, "0b6501fb03", "0600"},        // not an entry
      {175, "066701fb43480000", "0300"},  // contrast 200 %
      {175, "066701fb40a00000", "0400"},  // contrast 5 %
      {175, "067001fb02", "0700"},        // HMISTATELOCKING is read only
      {175, "0b6b01fb40a00000", "0700"},  // CURROUTPNOMINALCURR is read only
      {175, "000501fb00", "0200"},
      {175, "0b6b01", "0500"},
      {64, "", "4000"},  // not a command of the device
  };
  // A fresh Fixture per case keeps writes by commands 6, 17, 18 and 175 from changing later
  // replies.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.request);
    Fixture f;
    EXPECT_EQ(f.Ask(c.command, c.request), c.reply);
  }
}

// Commands 1, 3 and 14, which the description does not carry, from the
// universal command layouts: 1 is unit code and value of the primary
// variable; 3 the loop current, then unit and value of the primary and of
// the secondary variable (the totalizer); 14 the sensor serial number (3
// bytes), the unit of the limits, upper and lower limit and minimum span.
TEST(SimulatedDevice, AnswersTheUniversalCommandsTheDescriptionLacks) {
  Fixture f;
  // A whole frame as another master builds it: command 1 to the long address.
  auto reply = f.device->Handle(Bytes("8291430012d4010097"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(hart::Hex(*reply), "8691430012d40107000013414800008e");  // m³/h (19), 12.5

  const std::string pv = "1341480000";                            // m³/h, 12.5
  const std::string sv = "2b449a5400";                            // m³ (43), 1234.625
  const std::string sensor = "0012d413428d5f26c28d5f26406231d6";  // DN50: ±70.686, 3.534 m³/h
  struct Case {
    std::string name;
    Values set;
    std::uint8_t command;
    std::string reply;
  };
  // The l/s cases show that the flow keeps its quantity when the unit changes: 12.5 m³/h / 3.6 is
  // about 3.472 l/s, and the unit code in the reply changes with it.
  const Case cases[] = {
      {"default", {}, 1, "0000" + pv},
      {"default", {}, 3, "000041000000" + pv + sv},  // 8 mA
      {"default", {}, 14, "0000" + sensor},
      {"extra request bytes are ignored", {}, 1, "0000" + pv},
      // The volume flow in l/s: the values keep their quantity, the codes follow.
      {"l/s",
       {{"SYSUNITVOLFLOW", Tagged::Byte(16)}, {"MEASVARVOLFLOW", Tagged::F64(12.5 / 3.6)}},
       1,
       "000018405e38e4"},
      {"l/s", {{"SYSUNITVOLFLOW", Tagged::Byte(16)}}, 14, "00000012d418419d1463c19d14633f7b53d1"},
      {"cm³/s has no code of its own", {{"SYSUNITVOLFLOW", Tagged::Byte(0)}}, 1, "0000fd41480000"},
      // The current output off: no primary variable, the loop current at 4 mA.
      {"output off", {{"CURROUTPASSIGN", Tagged::Byte(0)}}, 1, "0000fa7fa00000"},
      {"output off", {{"CURROUTPASSIGN", Tagged::Byte(0)}}, 3, "000040800000fa7fa00000" + sv},
      {"output off", {{"CURROUTPASSIGN", Tagged::Byte(0)}}, 14, "00000012d4fa7fa000007fa000007fa00000"},
      // Status bytes as in every reply; write protection does not refuse reads.
      {"more status", {{"xmtr_specific_status_7", Tagged::Byte(1)}}, 1, "0010" + pv},
      {"configuration changed", {{"device_status", Tagged::Byte(0x40)}}, 3, "004041000000" + pv + sv},
      {"write protected", {{"write_protect", Tagged::Byte(1)}}, 14, "0000" + sensor},
      {"not a command of the device", {}, 4, "4000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ", command " + std::to_string(c.command));
    Fixture g;
    // Set applies each override after construction, on the running device.
    for (const auto& [name, value] : c.set) g.device->Set(name, value);
    // Only the case whose name starts with "extra" sends two data bytes. Every other case sends an
    // empty request.
    const std::string request = c.name.starts_with("extra") ? "0102" : "";
    EXPECT_EQ(g.Ask(c.command, request), c.reply);
  }
}

// Commands 1, 2 and 3 agree: one primary variable, one loop current, and
// the percent of range that the current stands for.
TEST(SimulatedDevice, UniversalCommandsAgree) {
  for (double flow : {0.0, 12.5, 37.5, 49.0}) {
    SCOPED_TRACE(flow);
    Fixture f;
    f.device->Set("MEASVARVOLFLOW", Tagged::F64(flow));
    // Reads the float at byte offset `at` of a reply's hex data. The first two bytes are code and
    // status.
    auto number = [](const std::string& hex, std::size_t at) {
      auto bytes = Bytes(hex.substr(2 * at, 8));
      return static_cast<double>(hart::GetFloat(std::span<const std::uint8_t, 4>(bytes.data(), 4)));
    };
    const std::string one = f.Ask(1, ""), two = f.Ask(2, ""), three = f.Ask(3, "");
    // The primary variable's unit and float, 5 bytes, follow code and status in command 1. In
    // command 3 they follow the 4-byte loop current, at hex offset 12.
    EXPECT_EQ(one.substr(4), three.substr(12, 10));                // unit and value
    EXPECT_EQ(two.substr(4, 8), three.substr(4, 8));               // loop current
    // In command 2 the current is at byte 2 and the percent at byte 6. At 12.5 m³/h, 25 % gives 4
    // + 0.16 × 25 = 8 mA.
    EXPECT_NEAR(number(two, 2), 4 + 0.16 * number(two, 6), 1e-5);  // current from percent
    // Exact equality holds because 0, 12.5, 37.5 and 49 are all exact as floats.
    EXPECT_EQ(number(one, 3), flow);
  }
}

TEST(SimulatedDevice, StaysSilentForFramesNotMeantForIt) {
  Fixture f;
  // This address differs from the device's only in the last device id byte.
  EXPECT_EQ(f.Ask(0, "", hart::LongAddress(17, 67, 0x0012D5)), "silent");
  EXPECT_EQ(f.Ask(0, "", hart::Address{0x80, 0, 0, 0, 0}), "silent");  // broadcast: command 11 only
  EXPECT_EQ(f.Ask(11, "194b71c31820", hart::Address{0x80, 0, 0, 0, 0}), "0000fe11430505030408000012d4");
  // Flipping all bits of the last byte spoils the checksum, and Handle gives no reply.
  auto frame = hart::Encode({hart::FrameKind::Request, f.device->address(), 0, {}});
  frame.back() ^= 0xFF;
  EXPECT_FALSE(f.device->Handle(frame));
  // A reply frame sent to the device gets no answer.
  EXPECT_FALSE(f.device->Handle(hart::Encode({hart::FrameKind::Reply, f.device->address(), 0, {0, 0}})));
  // A short address reaches the device with command 0 only: a master learns
  // the long address from it and uses that for everything else.
  auto at_polling_address = [](std::uint8_t command) {
    return hart::Encode(
        {hart::FrameKind::Request, hart::ShortAddress(0), command, {}, hart::AddressForm::Short, {}});
  };
  // Command 0 at polling address 0 is answered. The loop below sends other commands to the same
  // short address and expects silence.
  EXPECT_TRUE(f.device->Handle(at_polling_address(0)));
  for (std::uint8_t command : {1, 2, 3, 13, 48})
    EXPECT_FALSE(f.device->Handle(at_polling_address(command))) << "command " << int{command};
}

// Status 0x40 appears after a write that changes a value and survives reads until command 38
// clears it. 0x10 comes from a device-specific status bit instead.
TEST(SimulatedDevice, ConfigurationChangedFlagFollowsWritesUntilCommand38) {
  Fixture f;
  EXPECT_EQ(f.Ask(175, "066e01fb424c0000"), "0000066e01fb424c0000");  // an access code changes nothing
  EXPECT_EQ(f.Ask(175, "066701fb42700000"), "0040066701fb42700000");  // contrast 60 %
  // The flag set by the contrast write shows on a plain read as well.
  EXPECT_EQ(f.Ask(0, "").substr(0, 4), "0040");
  EXPECT_EQ(f.Ask(38, ""), "0000");
  EXPECT_EQ(f.Ask(0, "").substr(0, 4), "0000");
  // Setting a device-specific status byte makes 0x10 appear while 0x40 stays clear.
  f.device->Set("xmtr_specific_status_3", Tagged::Byte(0x20));
  EXPECT_EQ(f.Ask(0, "").substr(0, 4), "0010");  // more status available
}

// The access code goes out through command 175 as a four-byte float, and the resulting
// HMISTATELOCKING level is read back. A sim_service_code setting replaces 8051, so 8051 then
// locks.
TEST(SimulatedDevice, AccessCodeSetsTheAccessLevel) {
  struct Case {
    Values settings;
    float code;
    double level;
  };
  const Case cases[] = {
      {{}, 51, 1},    // the private code: customer
      {{}, 8051, 2},  // factory service code
      {{}, 9051, 3},  // factory administrator code
      {{}, 1234, 0},  // anything else locks
      {{{"sim_service_code", Tagged::I32(4711)}}, 4711, 2},
      {{{"sim_service_code", Tagged::I32(4711)}}, 8051, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Fixture f;
    // The device is replaced so that the settings reach it; the session stays the same.
    f.device = std::make_unique<Device>(*f.session, DefaultState(), c.settings);
    std::vector<std::uint8_t> code;
    hart::PutFloat(c.code, code);
    // "00" means the code write is accepted even when the code locks. A wrong code sets level 0
    // instead of being refused.
    EXPECT_EQ(f.Ask(175, "066e01fb" + hart::Hex(code)).substr(0, 2), "00");
    EXPECT_EQ(f.Value("HMISTATELOCKING"), c.level);
  }
}

// Each case sets one protecting parameter and then sends a write. Write protection refuses
// commands 175, 18, 6 and 38 alike with code 7. A locked device still takes the access code, and
// custody transfer refuses only when set.
TEST(SimulatedDevice, RefusesWritesUnderProtection) {
  struct Case {
    std::string name;
    std::string parameter;
    Tagged value;
    std::uint8_t command;
    std::string request, reply;
  };
  const Case cases[] = {
      {"write protection", "write_protect", Tagged::Byte(1), 175, "066701fb42700000", "0700"},
      {"write protection", "write_protect", Tagged::Byte(1), 18, kWriteTagDescriptorDate, "0700"},
      {"write protection", "write_protect", Tagged::Byte(1), 6, "05", "0700"},
      {"write protection", "write_protect", Tagged::Byte(1), 38, "", "0700"},
      {"locked", "HMISTATELOCKING", Tagged::Byte(0), 175, "066701fb42700000", "0700"},
      {"locked, access code", "HMISTATELOCKING", Tagged::Byte(0), 175, "066e01fb424c0000",
       "0000066e01fb424c0000"},
      {"custody transfer", "SUPERVISIONCUSTODYTRANS", Tagged::Byte(1), 175, "068301fb02", "0700"},
      {"no custody transfer", "SUPERVISIONCUSTODYTRANS", Tagged::Byte(0), 175, "068301fb02",
       "0040068301fb02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ", command " + std::to_string(c.command));
    Fixture f;
    // Set works directly on the device, so the protection being tested does not stop it.
    f.device->Set(c.parameter, c.value);
    EXPECT_EQ(f.Ask(c.command, c.request), c.reply);
  }
}

TEST(SimulatedDevice, ActsOnCommandLikeParametersAndMirrors) {
  Fixture f;
  // A non-zero total beforehand makes the zero after the reset prove that the reset ran.
  ASSERT_NE(f.Value("TOTSUM"), 0);
  // The request writes 01 and the reply echoes 00: the command-like parameter runs, then reads
  // back as NO.
  EXPECT_EQ(f.Ask(175, "076b01fb01"), "0040076b01fb00");  // TOTRST runs and reads back NO
  EXPECT_EQ(f.Value("TOTSUM"), 0);
  f.Ask(18, kWriteTagDescriptorDate);
  EXPECT_EQ(f.device->values().find("COMMHARTTAGNAME")->second, Tagged::Text("LINE 2"));
  // Command 6 also updates COMMHARTBUSADDRESS with the new polling address.
  f.Ask(6, "07");
  EXPECT_EQ(f.Value("COMMHARTBUSADDRESS"), 7);
}

TEST(SimulatedDevice, ValuesHeldInAUnitKeepTheirQuantityWhenTheSelectorChanges) {
  Fixture f;
  device::InProcess transport(*f.device);
  HartLink link(*f.session, transport);
  // Each write puts the value into the session, finds the description's write route for that name,
  // and requires response code 0 from the device.
  auto write = [&](std::string_view name, const Tagged& value) {
    f.session->values()[std::string(name)] = value;
    auto route = FindRoute(link.descriptions(), name, Direction::Write);
    ASSERT_TRUE(route);
    EXPECT_EQ(SendRoute(link, *route).response_code, 0);
  };
  struct Step {
    std::string_view selector;
    Tagged code;
    std::vector<std::pair<std::string_view, double>> values;  // afterwards, in the new unit
  };
  // Converted by 3.6: 50 m³/h becomes 13.889 l/s and 12.5 becomes 3.472. Selector code 10 brings
  // back 50 and 12.5.
  const Step steps[] = {
      // 0 to 50 m³/h is 0 to 13.889 l/s; the flow and the cut-off with it.
      {"SYSUNITVOLFLOW",
       Tagged::Byte(16),
       {{"CURROUTPASSIGNEDVAL20MA", 50.0 / 3.6}, {"MEASVARVOLFLOW", 12.5 / 3.6}}},
      {"SYSUNITVOLFLOW", Tagged::Byte(10), {{"CURROUTPASSIGNEDVAL20MA", 50.0}, {"MEASVARVOLFLOW", 12.5}}},
      // The pulse value follows the volume unit: 0.01 m³ is 10 l.
      {"SYSUNITVOL", Tagged::Byte(4), {{"PULSEOUTPVAL", 10.0}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.selector));
    write(step.selector, step.code);
    // The tolerance is relative to the expected value, so large and small values are held to the
    // same precision.
    for (const auto& [name, want] : step.values) EXPECT_NEAR(f.Value(name), want, want * 1e-6) << name;
  }
}

// The link takes a reply only when it answers the request sent: the same
// command, address form and device, and a reply, not a request.
TEST(HartLink, AReplyThatAnswersAnotherRequestIsRefusedAndChangesNothing) {
  // Decodes the device's real reply, applies one change and encodes it again. The checksum stays
  // valid, so only the mismatch with the request is left to catch.
  class Changing final : public hart::Transport {
   public:
    Changing(Device& d, std::function<void(hart::Frame&)> change) : inner_(d), change_(std::move(change)) {}
    hart::Reply Exchange(std::span<const std::uint8_t> request) override {
      hart::Reply reply = inner_.Exchange(request);
      auto frame = hart::Decode(reply.frame);
      // A reply that does not decode passes through unchanged.
      if (!frame.frame) return reply;
      change_(*frame.frame);
      reply.frame = hart::Encode(*frame.frame);
      return reply;
    }

   private:
    device::InProcess inner_;
    std::function<void(hart::Frame&)> change_;
  };
  const struct {
    const char* what;
    std::function<void(hart::Frame&)> change;
  } cases[] = {
      {"another command", [](hart::Frame& f) { f.command = 12; }},
      {"another device id", [](hart::Frame& f) { f.address[4] ^= 1; }},
      {"another device type", [](hart::Frame& f) { f.address[1] ^= 1; }},
      {"a request", [](hart::Frame& f) { f.kind = hart::FrameKind::Request; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Changing transport(*f.device, c.change);
    HartLink link(*f.session, transport);
    // A preset tag would show any update taken from the refused reply.
    f.session->values()["tag"] = Tagged::Text("BEFORE");
    SendResult r = link.Send(13);
    EXPECT_EQ(r.failure, "the reply does not answer the request");
    EXPECT_TRUE(r.updated.empty());
    EXPECT_EQ(f.session->values()["tag"], Tagged::Text("BEFORE"));
  }
}

// "MUCH TOO LONG" is 13 characters, more than the 8 a packed tag takes, so command 18 cannot be
// encoded. Send must report not_built, record no exchange, and leave the preset status value
// untouched.
TEST(SimulatedDevice, ARequestThatCannotBeBuiltIsNotSentAndChangesNothing) {
  Fixture f;
  device::InProcess transport(*f.device);
  HartLink link(*f.session, transport);
  f.session->values()["__KVX__LASTCOMMUNICATIONSTATUS"] = Tagged::Byte(0);
  f.session->values()["tag"] = Tagged::Text("MUCH TOO LONG");
  SendResult r = link.Send(18);
  EXPECT_TRUE(r.not_built);
  EXPECT_NE(r.failure.find("cannot be built"), std::string::npos) << r.failure;
  EXPECT_TRUE(link.exchanges().empty());
  EXPECT_EQ(f.session->values()["__KVX__LASTCOMMUNICATIONSTATUS"], Tagged::Byte(0));
}

TEST(SimulatedDevice, RefusesAStateThatDoesNotTravel) {
  auto session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  struct Case {
    std::string name;
    Tagged value;
    std::string error;
  };
  const Case cases[] = {
      {"tag", Tagged::Text("FAR TOO LONG A TAG"), "device state: tag: value 'FAR TOO LONG A TAG' is longer"},
      {"CURROUTPSPAN", Tagged::I32(300), "device state: CURROUTPSPAN: value 300 does not fit 1 byte"},
      {"NOSUCHVARIABLE", Tagged::I32(1), "no variable named 'NOSUCHVARIABLE'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Values state = DefaultState();
    state[c.name] = c.value;
    // If the constructor does not throw, ADD_FAILURE marks the case. An exception of another type
    // escapes the catch and fails the test.
    try {
      Device device(*session, state);
      ADD_FAILURE() << "taken";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // Settings are checked as well: an unknown key and a service code given as text both throw.
  EXPECT_THROW(Device(*session, DefaultState(), {{"sim_unknown_code", Tagged::I32(1)}}), InputError);
  EXPECT_THROW(Device(*session, DefaultState(), {{"sim_service_code", Tagged::Text("1")}}), InputError);
}

// 68, 72 and 76 are 0x44, 0x48 and 0x4c, the values command 174 returns for sub-indexes 2 to 4.
TEST(DefaultState, FitsEveryOptionalBlock) {
  const Values& d = DefaultState();
  EXPECT_EQ(d.at("HWBLOCKTABLEENTRY2").as_double(), 68);
  EXPECT_EQ(d.at("HWBLOCKTABLEENTRY3").as_double(), 72);
  EXPECT_EQ(d.at("HWBLOCKTABLEENTRY4").as_double(), 76);
}

// Every Variable item needs a default value, found before the width check. Only types that travel
// are then checked by CheckValue and by an encode and decode round trip.
TEST(DefaultState, EveryVariableHasAValueItsTypeTakes) {
  auto session = Session::Open(KVX_COMPONENT_PATH, DefaultState());
  Descriptions descriptions(*session, session->kernel());
  std::size_t variables = 0;
  for (const auto& item : session->items()) {
    if (item->ref()->kind() != ItemKind::Variable) continue;
    ++variables;
    const std::string& name = item->name();
    SCOPED_TRACE(name);
    auto it = DefaultState().find(name);
    ASSERT_NE(it, DefaultState().end());
    auto record = descriptions.VariableRecord(name);
    const auto wire = descriptions.TypeOf(name);
    if (wire.width == 0) continue;  // a type that never travels
    auto checked = CheckValue(*record, wire, it->second);
    EXPECT_TRUE(checked.value) << checked.refusal;
    // It travels unchanged: what the wire carries back is the default itself.
    const Tagged travelled = DecodeValue(wire, EncodeValue(wire, it->second));
    EXPECT_TRUE(SameValue(travelled, it->second))
        << ShowValue(it->second) << " comes back as " << ShowValue(travelled);
  }
  // Every variable is found in the state, so equal counts leave the state no entries beyond the
  // variables, as long as item names are distinct.
  EXPECT_EQ(variables, DefaultState().size());
}

// ---------------------------------------------------------------------------
// Capture file

TEST(Pcap, HeaderAndRecordsAreHartIpOverUdp) {
  // The file header holds the magic in little-endian order, version 2.4, a snapshot length of
  // 0xffff and link type 101, which is raw IP. Each exchange adds two records: the request, then
  // the reply.
  FrameExchange e;
  e.command = 174;
  e.request = Bytes("8291430012d4ae030b650154");
  e.reply = Bytes("8691430012d4ae0700000b6501fb05aa");
  // The record time is 1700000000 s plus 250000 µs, stored little-endian as 00f15365 and 90d00300.
  e.time = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000) +
                                                 std::chrono::microseconds(250000));
  auto file = PcapFile(std::span(&e, 1));
  const std::string header =
      "d4c3b2a1"
      "0200"
      "0400"
      "00000000"
      "00000000"
      "ffff0000"
      "65000000";
  // 48 bytes is 20 for IPv4, 8 for UDP, an 8-byte HART-IP header and the 12-byte frame. The
  // HART-IP length field, 0x14 = 20, counts its header plus the frame.
  const std::string request_record =
      "00f15365"
      "90d00300"
      "30000000"
      "30000000"  // time, lengths 48
      "45000030"
      "00014000"
      "40113cba"
      "7f000001"
      "7f000001"  // IPv4, loopback
      "c00013e6"
      "001c9695"  // UDP 49152 -> 5094
      "01000300"
      "00010014"  // HART-IP request, pass-through, sequence 1
      "8291430012d4ae030b650154";
  const std::string hex = hart::Hex(file);
  EXPECT_EQ(hex.substr(0, header.size()), header);
  EXPECT_EQ(hex.substr(header.size(), request_record.size()), request_record);
  // The reply: one millisecond later, from the device's port, a response.
  const std::string reply = hex.substr(header.size() + request_record.size());
  // The reply record is 1 ms later, with 251000 µs shown as 78d40300. It has the ports swapped at
  // hex offset 32+40, and at 32+56 a HART-IP response header with length 0x18: 8 plus a 16-byte
  // frame.
  EXPECT_EQ(reply.substr(0, 16), "00f1536578d40300");
  EXPECT_EQ(reply.substr(32 + 40, 8), "13e6c000");
  EXPECT_EQ(reply.substr(32 + 56, 16), "0101030000010018");
  // The total is a 24-byte file header plus two records, each a 16-byte record header and its 48-
  // or 52-byte packet.
  EXPECT_EQ(file.size(), 24u + 16 + 48 + 16 + 52);

  // libpcap reads it back: raw IP, two records of the lengths written.
  FILE* memory = fmemopen(file.data(), file.size(), "rb");
  ASSERT_NE(memory, nullptr);
  char error[PCAP_ERRBUF_SIZE] = {};
  std::unique_ptr<pcap_t, void (*)(pcap_t*)> reader(pcap_fopen_offline(memory, error), pcap_close);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(pcap_datalink(reader.get()), DLT_RAW);
  std::vector<bpf_u_int32> lengths;
  pcap_pkthdr* record = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(reader.get(), &record, &data) == 1) lengths.push_back(record->caplen);
  EXPECT_EQ(lengths, (std::vector<bpf_u_int32>{48, 52}));
}

}  // namespace
}  // namespace kvx::host
