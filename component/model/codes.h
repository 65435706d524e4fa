// Every code that the component writes into host records, by name.
#pragma once

#include <cstdint>

namespace kvx {

// Kind number of an item reference.
namespace ItemKind {
inline constexpr std::int32_t Variable = 0;
inline constexpr std::int32_t Command = 1;
inline constexpr std::int32_t Menu = 2;
inline constexpr std::int32_t EditDisplay = 3;
inline constexpr std::int32_t Method = 4;
inline constexpr std::int32_t Relation = 5;
inline constexpr std::int32_t Array = 8;
inline constexpr std::int32_t Collection = 9;
}  // namespace ItemKind

// Type codes of a variable's type record.
namespace TypeCode {
inline constexpr std::int32_t Float = 0;
inline constexpr std::int32_t Integer = 2;
inline constexpr std::int32_t Unsigned = 3;
inline constexpr std::int32_t Enumerated = 4;
inline constexpr std::int32_t BitEnumerated = 5;
inline constexpr std::int32_t Index = 6;
inline constexpr std::int32_t Ascii = 7;
inline constexpr std::int32_t PackedAscii = 8;
inline constexpr std::int32_t Date = 11;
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
inline constexpr std::int32_t Read = 0;
inline constexpr std::int32_t Write = 1;
inline constexpr std::int32_t Command = 2;
}  // namespace CmdOperation

// Kind of a data item of a transaction.
namespace DataItemKind {
inline constexpr std::int32_t Constant = 0;
inline constexpr std::int32_t Reference = 1;
}  // namespace DataItemKind

// Type of a response code.
namespace ResponseType {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t MiscWarning = 1;
inline constexpr std::int32_t DataEntryWarning = 2;
inline constexpr std::int32_t DataEntryError = 3;
inline constexpr std::int32_t ModeError = 4;
inline constexpr std::int32_t ProcessError = 5;
inline constexpr std::int32_t MiscError = 6;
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
