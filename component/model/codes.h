// Every code that the component writes into host records, by name; the
// sets of codes that have names as typed enumerations with one {code, name}
// table each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvx {

// A code with its name: each set of codes keeps one table of them.
template <class Code>
struct CodeName {
  Code code;
  std::string_view name;
};

// The name of `code` in `table`, or `otherwise`.
template <class Code, std::size_t N>
constexpr std::string_view NameOf(const CodeName<Code> (&table)[N], std::int32_t code,
                                  std::string_view otherwise) {
  for (const CodeName<Code>& row : table)
    if (row.code == code) return row.name;
  return otherwise;
}

// Kind number of an item reference.
namespace ItemKind {
enum Code : std::int32_t {
  Variable = 0,
  Command = 1,
  Menu = 2,
  EditDisplay = 3,
  Method = 4,
  Relation = 5,
  Array = 8,
  Collection = 9,
};
inline constexpr CodeName<Code> kNames[] = {
    {Variable, "variable"},     {Menu, "menu"},       {Method, "method"},     {Array, "array"},
    {Collection, "collection"}, {Command, "command"}, {Relation, "relation"}, {EditDisplay, "edit-display"},
};
}  // namespace ItemKind

// Type codes of a variable's type record.
namespace TypeCode {
enum Code : std::int32_t {
  Float = 0,
  Integer = 2,
  Unsigned = 3,
  Enumerated = 4,
  BitEnumerated = 5,
  Index = 6,
  Ascii = 7,
  PackedAscii = 8,
  Date = 11,
};
inline constexpr CodeName<Code> kNames[] = {
    {Float, "float"},
    {Integer, "integer"},
    {Unsigned, "unsigned"},
    {Enumerated, "enumerated"},
    {BitEnumerated, "bit-enumerated"},
    {Index, "index"},
    {Ascii, "ascii"},
    {PackedAscii, "packed ascii"},
    {Date, "date"},
};
}  // namespace TypeCode

// Handling flags of a variable.
namespace Handling {
inline constexpr std::int32_t Write = 0;
inline constexpr std::int32_t Read = 1;
inline constexpr std::int32_t Count = 2;
}  // namespace Handling

// Class flags of a variable (13 flags, 0 to 12).
namespace VarClass {
inline constexpr std::int32_t Parameter = 2;
inline constexpr std::int32_t Unnamed4 = 4;
inline constexpr std::int32_t Hart = 7;
inline constexpr std::int32_t Device = 8;
inline constexpr std::int32_t Dynamic = 9;
inline constexpr std::int32_t Diagnostic = 10;
inline constexpr std::int32_t Local = 12;
inline constexpr std::int32_t Count = 13;
}  // namespace VarClass

// Class flags of a method (11 flags, 0 to 10).
namespace MethodClass {
inline constexpr std::int32_t Count = 11;
}  // namespace MethodClass

// Status class flags of a bit-enumeration entry.
namespace StatusClassFlag {
inline constexpr std::int32_t Hardware = 0;
inline constexpr std::int32_t Software = 1;
inline constexpr std::int32_t Process = 2;
inline constexpr std::int32_t Misc = 5;
inline constexpr std::int32_t Event = 6;
inline constexpr std::int32_t State = 7;
inline constexpr std::int32_t Correctable = 9;
inline constexpr std::int32_t More = 13;
inline constexpr std::int32_t IgnoreInTempMaster = 15;
}  // namespace StatusClassFlag

// Output class of a bit-enumeration entry.
namespace OutputClassKind {
inline constexpr std::int32_t Dynamic = 0;
inline constexpr std::int32_t Analog = 2;
}  // namespace OutputClassKind
namespace OutputClassFlag {
inline constexpr std::int32_t Manual = 0;
inline constexpr std::int32_t Bad = 1;
}  // namespace OutputClassFlag

// Operation of a command.
namespace CmdOperation {
enum Code : std::int32_t {
  Read = 0,
  Write = 1,
  Command = 2,
};
inline constexpr CodeName<Code> kNames[] = {
    {Read, "read"},
    {Write, "write"},
    {Command, "command"},
};
}  // namespace CmdOperation

// Kind of a data item of a transaction.
namespace DataItemKind {
inline constexpr std::int32_t Constant = 0;
inline constexpr std::int32_t Reference = 1;
}  // namespace DataItemKind

// Type of a response code.
namespace ResponseType {
enum Code : std::int32_t {
  Success = 0,
  MiscWarning = 1,
  DataEntryWarning = 2,
  DataEntryError = 3,
  ModeError = 4,
  ProcessError = 5,
  MiscError = 6,
};
inline constexpr CodeName<Code> kNames[] = {
    {Success, "success"},
    {MiscWarning, "misc warning"},
    {DataEntryWarning, "data entry warning"},
    {DataEntryError, "data entry error"},
    {ModeError, "mode error"},
    {ProcessError, "process error"},
    {MiscError, "misc error"},
};
}  // namespace ResponseType

// Qualifiers of a menu entry.
namespace MenuQualifier {
inline constexpr std::int32_t DisplayValue = 0;
inline constexpr std::int32_t ReadOnly = 1;
}  // namespace MenuQualifier

// Insertion arguments of the host's lists.
namespace ListPos {
inline constexpr std::int32_t Append = 0;
inline constexpr std::int32_t Front = 1;
}  // namespace ListPos

}  // namespace kvx
