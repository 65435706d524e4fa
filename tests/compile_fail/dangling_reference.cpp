// Must not compile: every reference below names an item that is not
// registered, or one of another kind. The test that builds this target
// expects the build to fail with each of these names in its messages.
#include <array>

#include "frame/references.h"
#include "methods/names.h"

namespace kvx::frame {

// A menu entry naming no registered variable.
inline constexpr std::array kUnknownEntries{menu::Var("TOTSUMM")};
inline constexpr std::array kUnknown{
    menu::Desc{.name = "probe_unknown_Menu", .label = "|en|PROBE", .entries = kUnknownEntries}};
static_assert(Resolved<FirstDangling(kUnknown)>());

// A menu entry naming a method as a variable.
inline constexpr std::array kWrongKindEntries{menu::Var("TrimmCurrOutp1")};
inline constexpr std::array kWrongKind{
    menu::Desc{.name = "probe_kind_Menu", .label = "|en|PROBE", .entries = kWrongKindEntries}};
static_assert(Resolved<FirstDangling(kWrongKind)>());

// A rule reading a variable that does not exist.
inline constexpr std::array kRuleEntries{menu::SubMenu("DeviceData_Menu", Eq<"HMISTATELOCKIN", 2>)};
inline constexpr std::array kRule{
    menu::Desc{.name = "probe_rule_Menu", .label = "|en|PROBE", .entries = kRuleEntries}};
static_assert(Resolved<FirstDangling(kRule)>());

// An abort method of a body that is not registered.
inline constexpr std::string_view kAbort = method::MethodName("return_to_norml");

}  // namespace kvx::frame
