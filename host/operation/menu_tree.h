// The menu tree as a host shows it, from one menu down: the one builder
// of the tree for every front end (the command line and the browser view).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/session.h"
#include "host/presentation/json.h"
#include "model/tagged.h"

namespace kvx::host {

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

// Throws InputError when NAME is not a registered menu.
void CheckMenuName(const Session& session, std::string_view name);

// Computes NAME and, through the component, everything below it: menus
// nested to `depth` levels (all when none), cycles cut, variables whose
// record is invalid and methods that are not valid left out. With a device
// read on demand (the kernel's value source), every value shown and every
// value the component's conditions read is read from the device as it is
// used; the tree is computed again while a pass still read something new
// (a later read may change what an earlier item used), at most 4 times. Throws
// InputError when NAME is not a menu, RequestFailed when a
// request of the component fails.
MenuTree BuildMenuTree(Session& session, std::string_view name, std::string_view lang,
                       std::optional<int> depth);

// The root node {"label", "kind", "name", "value", "unit", "readOnly",
// "children"} with "log" (the component's messages) added.
Json MenuTreeJson(const MenuTree& tree);

}  // namespace kvx::host
