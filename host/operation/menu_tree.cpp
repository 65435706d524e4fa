/*
 * Builds the menu tree a host shows from one menu down, by having the session compute each item
 * and turning menus, variables, methods and other items into MenuNode lines. A Builder walks one
 * pass depth first. It keeps the chain of open menus to cut cycles, an optional depth limit, a
 * per-pass cache of variable lines and the component's messages. BuildMenuTree repeats whole
 * passes while the kernel's value source reports new device reads, and NodeJson turns the finished
 * tree into JSON.
 */
#include "host/operation/menu_tree.h"

#include <algorithm>
#include <map>
#include <memory>

#include "host/core/display_text.h"
#include "host/core/records.h"
#include "host/core/values.h"
#include "host/presentation/words.h"
#include "model/codes.h"

namespace kvx::host {

namespace {

// Walks the menus through the component, one request per item; variables
// are computed once even when several menus show them.
class Builder {
 public:
  Builder(Session& session, std::string_view lang, std::optional<int> depth)
      : session_(session), lang_(lang), depth_(depth) {}

  // Computes the menu first, then returns early in this order: no entries, a cycle, the depth
  // limit. A menu whose entries are cut still appears as a node, marked with why.
  MenuNode Menu(const Ptr<ItemRecord>& item, int level) {
    MenuNode node;
    node.kind = MenuNode::Kind::Menu;
    node.kind_name = KindName(ItemKind::Menu);
    node.name = item->name();
    // Checked before this menu is pushed, so it is true only when an enclosing menu on the current
    // chain has the same name; the same menu under two separate branches is walked both times.
    const bool cycle = std::find(path_.begin(), path_.end(), node.name) != path_.end();
    Compute(item);
    const auto& menu = dynamic_cast<const host::Menu&>(*item);
    node.label = Label(menu.state().label, node.name);
    // The list of the latest request; copied, since a request below may
    // compute this menu again and replace it.
    std::vector<Ptr<MenuItem>> entries;
    // A menu whose items are missing or null is treated like one with no entries and is never
    // marked as a cycle or depth stop.
    if (menu.state().items && *menu.state().items) entries = (*menu.state().items)->entries();
    if (entries.empty()) return node;
    if (cycle) {
      node.stop = MenuNode::Stop::Cycle;
      return node;
    }
    // The root is level 0, so with depth 1 the root's children are listed but any child menu that
    // has entries stops there, marked Depth.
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
    // The component's messages are logged under the item's name before a failure is thrown, and a
    // request that reports no validity counts as valid.
    Outcome o = session_.Compute(item);
    for (auto& line : o.log) log.push_back({item->name(), std::move(line)});
    if (o.error) throw RequestFailed(o.operation, *o.error);
    return o.validity.value_or(true);
  }

  std::string Label(const std::optional<std::string>& text, const std::string& name) const {
    std::string label = text ? ReadableText(*text, lang_) : std::string();
    return label.empty() ? name : label;
  }

  // Returns nothing only for a method that is not valid now or a variable whose record is invalid;
  // an entry with no reference, or one naming an unknown item, becomes an Unresolved line instead.
  std::optional<MenuNode> Entry(const MenuItem& entry, int level) {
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
        // The menu's read-only qualifier is applied to the returned copy, so the cached line of a
        // variable shown in several menus is not made read-only for all of them.
        if (variable) variable->read_only = variable->read_only || read_only;
        return variable;
      }
      case ItemKind::Method: {
        if (!Compute(item)) return std::nullopt;
        node.kind = MenuNode::Kind::Method;
        node.kind_name = KindName(ItemKind::Method);
        node.label = Label(dynamic_cast<const Method&>(*item).state().label, node.name);
        return node;
      }
      default:
        node.kind = MenuNode::Kind::Other;
        node.kind_name = KindName(item->ref()->kind());
        node.label = node.name;
        return node;
    }
  }

  // The variable's line, or nothing when its record is invalid.
  std::optional<MenuNode> Variable(const Ptr<ItemRecord>& item) {
    // An invalid variable is cached as nothing too, so within one pass each variable is computed
    // and asked for at most once.
    auto known = variables_.find(item->name());
    if (known != variables_.end()) return known->second;
    Compute(item);
    const auto& v = dynamic_cast<const host::Variable&>(*item);
    std::optional<MenuNode> line;
    if (v.state().valid) {
      MenuNode node;
      node.kind = MenuNode::Kind::Variable;
      node.kind_name = KindName(ItemKind::Variable);
      node.name = item->name();
      node.label = Label(v.state().label, node.name);
      Kernel& kernel = session_.kernel();
      // Want may read the value from the device here, so the unreadable check and the lookup of
      // the current value come after it.
      kernel.Want(node.name);
      const auto unreadable = kernel.source() ? kernel.source()->Unreadable(node.name) : std::nullopt;
      if (unreadable) {
        // Never a value the device did not give.
        node.unreadable = *unreadable;
        node.value = std::string(DisplayWord("unreadable", lang_)) + ": " + *unreadable;
      } else {
        auto current = session_.values().find(node.name);
        if (current != session_.values().end()) node.raw = current->second;
        node.value = ValueText(v, node.raw, lang_);
        if (v.state().constant_unit) node.unit = ReadableText(*v.state().constant_unit, lang_);
      }
      // Read-only when handling is given and lacks Write; with no handling the variable is treated
      // as writable.
      node.read_only = v.state().handling && !(*v.state().handling)[Handling::Write];
      line = std::move(node);
    }
    variables_.emplace(item->name(), line);
    return line;
  }

  Session& session_;
  std::string lang_;
  std::optional<int> depth_;
  std::vector<std::string> path_;  // the menus from the root to the one being walked
  std::map<std::string, std::optional<MenuNode>, std::less<>> variables_;
};

Json NodeJson(const MenuNode& n) {
  const bool variable = n.kind == MenuNode::Kind::Variable;
  Json j;
  j["label"] = n.kind == MenuNode::Kind::Unresolved ? Json() : Json(n.label);
  j["kind"] = n.kind_name;
  j["name"] = n.name.empty() ? Json() : Json(n.name);
  // A value is shown only for a variable whose raw value is set and readable, so an empty raw
  // value gives null rather than an empty-value text.
  j["value"] = variable && !n.raw.empty() && n.unreadable.empty() ? Json(n.value) : Json();
  j["unit"] = variable && !n.unit.empty() ? Json(n.unit) : Json();
  j["readOnly"] = n.read_only;
  j["children"] = Json::array();
  for (const auto& child : n.children) j["children"].push_back(NodeJson(child));
  if (variable) j["raw"] = TaggedJson(n.raw);
  if (!n.unreadable.empty()) j["unreadable"] = n.unreadable;
  if (n.stop != MenuNode::Stop::None) j["collapsed"] = n.stop == MenuNode::Stop::Depth ? "depth" : "cycle";
  return j;
}

}  // namespace

void CheckMenuName(const Session& session, std::string_view name) {
  Ptr<ItemRecord> item = session.Find(name);
  if (!item) throw InputError("unknown menu " + QuoteInput(name));
  if (item->ref()->kind() != ItemKind::Menu) {
    throw InputError(QuoteInput(name) + " is a " + std::string(KindName(item->ref()->kind())) +
                     ", not a menu");
  }
}

MenuTree BuildMenuTree(Session& session, std::string_view name, std::string_view lang,
                       std::optional<int> depth) {
  CheckMenuName(session, name);
  Ptr<ItemRecord> item = session.Find(name);
  MenuTree tree;
  tree.lang = std::string(lang);
  const ValueSource* source = session.kernel().source();
  // Each pass starts a fresh Builder, so the variable cache and log are rebuilt. The loop stops
  // after a pass with no new device reads, or after pass 4. For example, if passes 1 and 2 read
  // values and pass 3 reads none, pass 3's tree is kept.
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

Json MenuTreeJson(const MenuTree& tree) {
  Json doc = NodeJson(tree.root);
  doc["log"] = Json::array();
  for (const auto& m : tree.log) doc["log"].push_back(m.line);
  return doc;
}

}  // namespace kvx::host
