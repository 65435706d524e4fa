#include "ddhost/menu.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>

#include "ddhost/text.h"
#include "host/core/display_text.h"
#include "host/core/records.h"
#include "host/core/values.h"
#include "model/codes.h"

namespace kvx::ddhost {

namespace {

using host::ItemRecord;

// Walks the menus through the component, one request per item; variables
// are computed once even when several menus show them.
class Builder {
 public:
  Builder(host::Session& session, std::string_view lang, std::optional<int> depth)
      : session_(session), lang_(lang), depth_(depth) {}

  MenuNode Menu(const Ptr<ItemRecord>& item, int level) {
    MenuNode node;
    node.kind = MenuNode::Kind::Menu;
    node.kind_name = host::KindName(ItemKind::Menu);
    node.name = item->name();
    const bool cycle = std::find(path_.begin(), path_.end(), node.name) != path_.end();
    Compute(item);
    const auto& menu = dynamic_cast<const host::Menu&>(*item);
    node.label = Label(menu.state().label, node.name);
    // The list of the latest request; copied, since a request below may
    // compute this menu again and replace it.
    std::vector<Ptr<host::MenuItem>> entries;
    if (menu.state().items && *menu.state().items) entries = (*menu.state().items)->entries();
    if (entries.empty()) return node;
    if (cycle) {
      node.stop = MenuNode::Stop::Cycle;
      return node;
    }
    if (depth_ && level >= *depth_) {
      node.stop = MenuNode::Stop::Depth;
      return node;
    }
    path_.push_back(node.name);
    for (const auto& entry : entries) {
      if (auto child = Entry(*entry, level + 1)) node.children.push_back(std::move(*child));
    }
    path_.pop_back();
    return node;
  }

  std::vector<MenuMessage> log;

 private:
  // Computes the item's record; false when the item is a method that is
  // not valid now.
  bool Compute(const Ptr<ItemRecord>& item) {
    host::Outcome o = session_.Compute(item);
    for (auto& line : o.log) log.push_back({item->name(), std::move(line)});
    if (o.error) throw host::RequestFailed(o.operation, *o.error);
    return o.validity.value_or(true);
  }

  std::string Label(const std::optional<std::string>& text, const std::string& name) const {
    std::string label = text ? host::ReadableText(*text, lang_) : std::string();
    return label.empty() ? name : label;
  }

  std::optional<MenuNode> Entry(const host::MenuItem& entry, int level) {
    const auto& s = entry.state();
    auto q = s.qualifiers.find(MenuQualifier::ReadOnly);
    const bool read_only = q != s.qualifiers.end() && q->second;
    MenuNode node;
    node.kind = MenuNode::Kind::Unresolved;
    node.kind_name = "unresolved";
    node.read_only = read_only;
    if (!s.ref || !*s.ref) return node;
    node.name = (*s.ref)->name();
    Ptr<ItemRecord> item = session_.Find(node.name);
    if (!item) return node;
    switch (item->ref()->kind()) {
      case ItemKind::Menu:
        return Menu(item, level);
      case ItemKind::Variable: {
        auto variable = Variable(item);
        if (variable) variable->read_only = variable->read_only || read_only;
        return variable;
      }
      case ItemKind::Method: {
        if (!Compute(item)) return std::nullopt;
        node.kind = MenuNode::Kind::Method;
        node.kind_name = host::KindName(ItemKind::Method);
        node.label = Label(dynamic_cast<const host::Method&>(*item).state().label, node.name);
        return node;
      }
      default:
        node.kind = MenuNode::Kind::Other;
        node.kind_name = host::KindName(item->ref()->kind());
        node.label = node.name;
        return node;
    }
  }

  // The variable's line, or nothing when its record is invalid.
  std::optional<MenuNode> Variable(const Ptr<ItemRecord>& item) {
    auto known = variables_.find(item->name());
    if (known != variables_.end()) return known->second;
    Compute(item);
    const auto& v = dynamic_cast<const host::Variable&>(*item);
    std::optional<MenuNode> line;
    if (v.state().valid) {
      MenuNode node;
      node.kind = MenuNode::Kind::Variable;
      node.kind_name = host::KindName(ItemKind::Variable);
      node.name = item->name();
      node.label = Label(v.state().label, node.name);
      host::Kernel& kernel = session_.kernel();
      kernel.Want(node.name);
      const auto unreadable = kernel.source() ? kernel.source()->Unreadable(node.name) : std::nullopt;
      if (unreadable) {
        // Never a value the device did not give.
        node.unreadable = *unreadable;
        node.value = std::string(DisplayWord("unreadable", lang_)) + ": " + *unreadable;
      } else {
        auto current = session_.values().find(node.name);
        if (current != session_.values().end()) node.raw = current->second;
        node.value = host::ValueText(v, node.raw, lang_);
        if (v.state().constant_unit) node.unit = host::ReadableText(*v.state().constant_unit, lang_);
      }
      node.read_only = v.state().handling && !(*v.state().handling)[Handling::Write];
      line = std::move(node);
    }
    variables_.emplace(item->name(), line);
    return line;
  }

  host::Session& session_;
  std::string lang_;
  std::optional<int> depth_;
  std::vector<std::string> path_;  // the menus from the root to the one being walked
  std::map<std::string, std::optional<MenuNode>, std::less<>> variables_;
};

// Columns are counted in characters, not bytes (labels and units hold
// non-ASCII letters, the tree lines are box-drawing characters).
std::size_t Width(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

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
    const bool last = i + 1 == n.children.size();
    Collect(n.children[i], below + (last ? "\u2514\u2500\u2500 " : "\u251C\u2500\u2500 "),
            below + (last ? "    " : "\u2502   "), lang, rows);
  }
}

std::string Pad(const std::string& s, std::size_t column) {
  std::size_t w = Width(s);
  return s + std::string(w + 2 <= column ? column - w : 2, ' ');
}

host::Json NodeJson(const MenuNode& n) {
  const bool variable = n.kind == MenuNode::Kind::Variable;
  host::Json j;
  j["label"] = n.kind == MenuNode::Kind::Unresolved ? host::Json() : host::Json(n.label);
  j["kind"] = n.kind_name;
  j["name"] = n.name.empty() ? host::Json() : host::Json(n.name);
  j["value"] = variable && !n.raw.empty() && n.unreadable.empty() ? host::Json(n.value) : host::Json();
  j["unit"] = variable && !n.unit.empty() ? host::Json(n.unit) : host::Json();
  j["readOnly"] = n.read_only;
  j["children"] = host::Json::array();
  for (const auto& child : n.children) j["children"].push_back(NodeJson(child));
  if (variable) j["raw"] = host::TaggedJson(n.raw);
  if (!n.unreadable.empty()) j["unreadable"] = n.unreadable;
  if (n.stop != MenuNode::Stop::None) j["collapsed"] = n.stop == MenuNode::Stop::Depth ? "depth" : "cycle";
  return j;
}

}  // namespace

void CheckMenuName(const host::Session& session, std::string_view name) {
  Ptr<ItemRecord> item = session.Find(name);
  if (!item) throw host::InputError("unknown menu " + host::QuoteInput(name));
  if (item->ref()->kind() != ItemKind::Menu) {
    throw host::InputError(host::QuoteInput(name) + " is a " +
                           std::string(host::KindName(item->ref()->kind())) + ", not a menu");
  }
}

MenuTree BuildMenuTree(host::Session& session, std::string_view name, std::string_view lang,
                       std::optional<int> depth) {
  CheckMenuName(session, name);
  Ptr<ItemRecord> item = session.Find(name);
  MenuTree tree;
  tree.lang = std::string(lang);
  const host::ValueSource* source = session.kernel().source();
  constexpr int kMaxPasses = 4;
  for (int pass = 1;; ++pass) {
    const std::size_t reads = source ? source->reads() : 0;
    Builder builder(session, lang, depth);
    tree.root = builder.Menu(item, 0);
    tree.log = std::move(builder.log);
    if (!source || source->reads() == reads || pass == kMaxPasses) break;
  }
  return tree;
}

void PrintMenuTree(std::ostream& out, const MenuTree& tree) {
  std::vector<Row> rows;
  Collect(tree.root, "", "", tree.lang, rows);
  std::size_t label_column = 0, value_column = 0;
  for (const auto& r : rows) {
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

host::Json MenuTreeJson(const MenuTree& tree) {
  host::Json doc = NodeJson(tree.root);
  doc["log"] = host::Json::array();
  for (const auto& m : tree.log) doc["log"].push_back(m.line);
  return doc;
}

CLI::App* AddMenuCommand(CLI::App& app, MenuOptions& opt) {
  auto* menu = app.add_subcommand("menu", "the menu tree as a host shows it, with current values");
  menu->add_option("name", opt.name, "the menu to start from (default: root_menu)");
  menu->add_option("--depth", opt.depth, "show N levels of submenus (default: all)")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return text.find_first_not_of("0123456789") == std::string::npos && !text.empty()
                       ? std::string()
                       : host::QuoteInput(text) + " is not a number of levels (0, 1, 2, ...)";
          },
          "N"));
  menu->add_flag("--json", opt.json, "JSON output");
  return menu;
}

int RunMenu(host::Session& session, const MenuOptions& opt, std::string_view lang, std::ostream& out) {
  MenuTree tree =
      BuildMenuTree(session, opt.name, lang, opt.depth < 0 ? std::nullopt : std::optional<int>(opt.depth));
  if (opt.json) {
    out << host::DumpJson(MenuTreeJson(tree)) << '\n';
  } else {
    PrintMenuTree(out, tree);
  }
  return 0;
}

}  // namespace kvx::ddhost
