// `ddhost menu`: the menu tree (host/operation/menu_tree.h) printed as a
// tree or as JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ddhost/cli_fwd.h"
#include "host/core/session.h"
#include "host/operation/menu_tree.h"
#include "host/operation/operation.h"
#include "host/presentation/json.h"
#include "model/tagged.h"

namespace kvx::ddhost {

using host::BuildMenuTree;
using host::CheckMenuName;
using host::MenuMessage;
using host::MenuNode;
using host::MenuTree;
using host::MenuTreeJson;

// The tree with tree lines, labels, an aligned value column (value and
// unit) and the read-only marks; then the component's messages, if any.
void PrintMenuTree(std::ostream& out, const MenuTree& tree);

// The command line of `menu`.
struct MenuOptions {
  std::string name = "root_menu";
  int depth = -1;  // -1: no limit
  bool json = false;
};
CLI::App* AddMenuCommand(CLI::App& app, MenuOptions& opt);
// Builds the tree through the operation, in its language, and prints it.
int RunMenu(host::Operation& op, const MenuOptions& opt, std::ostream& out);

}  // namespace kvx::ddhost
