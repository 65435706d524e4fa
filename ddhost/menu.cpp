/*
 * Prints a menu tree, either as text with box-drawing tree lines and aligned columns or as JSON,
 * and registers the `menu` subcommand. Collect walks the tree depth-first into flat rows, each
 * holding its tree-line prefix and a head made by Head, plus a value and read-only flag for
 * variables. PrintMenuTree measures these rows in characters to choose the label and value
 * columns, pads each row with Pad and then adds the component log. RunMenu has the operation build
 * the tree from the options and prints it.
 */
#include "ddhost/menu.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "ddhost/text.h"
#include "host/core/display_text.h"

namespace kvx::ddhost {

namespace {

// Columns are counted in characters, not bytes (labels and units hold
// non-ASCII letters, the tree lines are box-drawing characters).
std::size_t Width(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "└── " is 10 bytes but
  // 4 characters.
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// These caps limit only the computed columns; a longer label or value is still printed whole and
// is simply followed by two spaces.
constexpr std::size_t kMaxLabelColumn = 56;
constexpr std::size_t kMaxValueColumn = 36;

struct Row {
  std::string head;   // tree lines and label
  std::string value;  // value and unit; empty for lines without a value
  bool read_only = false;
};

std::string Head(const MenuNode& n, std::string_view lang) {
  switch (n.kind) {
    case MenuNode::Kind::Menu:
      // A menu cut off by the depth limit ends with an ellipsis; a menu already shown further up
      // ends with a circular arrow and the translated "already above".
      return n.label + (n.stop == MenuNode::Stop::Depth ? " \u2026"
                        : n.stop == MenuNode::Stop::Cycle
                            ? " \u21BB (" + std::string(DisplayWord("already above", lang)) + ")"
                            : "");
    case MenuNode::Kind::Method:
      return "\u25B6 " + n.label;
    case MenuNode::Kind::Unresolved:
      return "\u26A0 " + std::string(DisplayWord("unresolved reference", lang)) +
             (n.name.empty() ? std::string() : ": " + n.name);
    case MenuNode::Kind::Other:
      return n.label + " [" + n.kind_name + "]";
    case MenuNode::Kind::Variable:
      // A variable's head is just its label; Collect adds its value and unit as a separate column.
      break;
  }
  return n.label;
}

void Collect(const MenuNode& n, const std::string& lead, const std::string& below, std::string_view lang,
             std::vector<Row>& rows) {
  Row row{lead + Head(n, lang), "", false};
  if (n.kind == MenuNode::Kind::Variable) {
    row.value = n.value + (n.unit.empty() ? "" : " " + n.unit);
    row.read_only = n.read_only;
  }
  rows.push_back(std::move(row));
  for (std::size_t i = 0; i < n.children.size(); ++i) {
    // The last child gets "└── " and its subtree continues with blank space; any other child gets
    // "├── " and its subtree continues with "│   ", so a grandchild under a first child begins
    // with "│   └── ".
    const bool last = i + 1 == n.children.size();
    Collect(n.children[i], below + (last ? "\u2514\u2500\u2500 " : "\u251C\u2500\u2500 "),
            below + (last ? "    " : "\u2502   "), lang, rows);
  }
}

std::string Pad(const std::string& s, std::size_t column) {
  std::size_t w = Width(s);
  // Pads to the column when at least two spaces remain, otherwise adds exactly two: width 10 in
  // column 14 gets 4 spaces, width 60 in column 58 gets 2.
  return s + std::string(w + 2 <= column ? column - w : 2, ' ');
}

}  // namespace

void PrintMenuTree(std::ostream& out, const MenuTree& tree) {
  std::vector<Row> rows;
  Collect(tree.root, "", "", tree.lang, rows);
  std::size_t label_column = 0, value_column = 0;
  for (const auto& r : rows) {
    // Rows with neither a value nor a read-only mark are printed bare and do not widen the
    // columns; only read-only rows set the value column, since only they have text after the
    // value.
    if (r.value.empty() && !r.read_only) continue;
    label_column = std::max(label_column, std::min(Width(r.head), kMaxLabelColumn) + 2);
    if (r.read_only) value_column = std::max(value_column, std::min(Width(r.value), kMaxValueColumn) + 2);
  }
  for (const auto& r : rows) {
    if (r.value.empty() && !r.read_only) {
      out << r.head << '\n';
      continue;
    }
    out << Pad(r.head, label_column);
    if (r.read_only) {
      out << Pad(r.value, value_column) << DisplayWord("read only", tree.lang) << '\n';
    } else {
      out << r.value << '\n';
    }
  }
  if (tree.log.empty()) return;
  out << "\n" << DisplayWord("component log", tree.lang) << ":\n";
  for (const auto& m : tree.log) out << "  " << m.item << "  " << m.line << '\n';
}

CLI::App* AddMenuCommand(CLI::App& app, MenuOptions& opt) {
  auto* menu = app.add_subcommand("menu", "the menu tree as a host shows it, with current values");
  menu->add_option("name", opt.name, "the menu to start from (default: root_menu)");
  menu->add_option("--depth", opt.depth, "show N levels of submenus (default: all)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // An empty string accepts the input; only a non-empty run of digits passes, so "-1" is
            // rejected and the -1 default can only come from leaving --depth out.
            return text.find_first_not_of("0123456789") == std::string::npos && !text.empty()
                       ? std::string()
                       : host::QuoteInput(text) + " is not a number of levels (0, 1, 2, ...)";
          },
          "N"));
  menu->add_flag("--json", opt.json, "JSON output");
  return menu;
}

namespace {

int PrintMenu(const MenuTree& tree, bool json, std::ostream& out) {
  if (json) {
    out << host::DumpJson(MenuTreeJson(tree)) << '\n';
  } else {
    PrintMenuTree(out, tree);
  }
  // Always 0: printing the menu earns no device status.
  return 0;
}

std::optional<int> Depth(const MenuOptions& opt) {
  // Any negative depth becomes "no limit", so every level of submenus is shown.
  return opt.depth < 0 ? std::nullopt : std::optional<int>(opt.depth);
}

}  // namespace

int RunMenu(host::Operation& op, const MenuOptions& opt, std::ostream& out) {
  return PrintMenu(op.Menu(opt.name, Depth(opt)), opt.json, out);
}

}  // namespace kvx::ddhost
