// `ddhost menu`: the menu tree as a host shows it, from one menu down.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ddhost/cli_fwd.h"
#include "host/core/session.h"
#include "host/presentation/json.h"
#include "model/tagged.h"

namespace kvx::ddhost {

// One line of the tree.
struct MenuNode {
  enum class Kind { Menu, Variable, Method, Unresolved, Other };
  // Why a menu's entries are not shown.
  enum class Stop { None, Depth, Cycle };

  Kind kind = Kind::Menu;
  std::string kind_name;  // "menu", "variable", ...; "unresolved" for an entry without an item
  std::string name;       // the item's name; empty when the entry has no reference
  std::string label;      // in the chosen language, on one line
  std::string value;      // variables: the current value as a person reads it
  Tagged raw;             // variables: the host's current value
  std::string unit;       // variables: the constant unit, "" when none
  // Variables: why the device's value could not be read ("" when it was);
  // `value` then says so and `raw` is empty.
  std::string unreadable;
  bool read_only = false;
  Stop stop = Stop::None;
  std::vector<MenuNode> children;
};

// A message the component wrote while the tree was built, and the item
// whose request wrote it.
struct MenuMessage {
  std::string item, line;
};

struct MenuTree {
  MenuNode root;
  std::vector<MenuMessage> log;
  std::string lang = "en";  // the language of the labels and of the display's own words
};

// Throws host::InputError when NAME is not a registered menu.
void CheckMenuName(const host::Session& session, std::string_view name);

// Computes NAME and, through the component, everything below it: menus
// nested to `depth` levels (all when none), cycles cut, variables whose
// record is invalid and methods that are not valid left out. With a device
// read on demand (the kernel's value source), every value shown and every
// value the component's conditions read is read from the device as it is
// used; the tree is computed again while a pass still read something new
// (a later read may change what an earlier item used), at most 4 times. Throws
// host::InputError when NAME is not a menu, host::RequestFailed when a
// request of the component fails.
MenuTree BuildMenuTree(host::Session& session, std::string_view name, std::string_view lang,
                       std::optional<int> depth);

// The tree with tree lines, labels, an aligned value column (value and
// unit) and the read-only marks; then the component's messages, if any.
void PrintMenuTree(std::ostream& out, const MenuTree& tree);

// The root node {"label", "kind", "name", "value", "unit", "readOnly",
// "children"} with "log" (the component's messages) added.
host::Json MenuTreeJson(const MenuTree& tree);

// The command line of `menu`.
struct MenuOptions {
  std::string name = "root_menu";
  int depth = -1;  // -1: no limit
  bool json = false;
};
CLI::App* AddMenuCommand(CLI::App& app, MenuOptions& opt);
int RunMenu(host::Session& session, const MenuOptions& opt, std::string_view lang, std::ostream& out);

}  // namespace kvx::ddhost
