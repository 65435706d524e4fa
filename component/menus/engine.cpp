// The one engine that turns a menu's row into host calls: the label, a new
// entry list, then each present entry with its reference and qualifiers,
// appended in order.
#include "menus/menu.h"

namespace kvx::menu {

namespace {

// The reference of a collection's member as the kernel finds it; a missing
// collection or member ends the request.
Ptr<HostItemRef> MemberOfCollection(const Ctx& ctx, std::string_view collection, std::string_view member) {
  Ptr<HostCollection> found = ctx.kernel.GetCollection(ctx.Ref(collection, ItemKind::Collection));
  return ctx.kernel.GetCollectionMember(found->AsItem()->AsCollection(), Tagged::Text(member))->Ref();
}

Ptr<HostItemRef> RefOf(const Ctx& ctx, const Entry& entry) {
  switch (entry.source) {
    case Source::ElementMember:
      return ref::Resolve(ctx, entry.element);
    case Source::CollectionMember:
      return MemberOfCollection(ctx, entry.collection, entry.name);
    default:
      return ctx.Ref(entry.name, entry.kind);
  }
}

}  // namespace

void Describe(const Desc& desc, const Ctx& ctx, HostMenu& record) {
  record.Label(desc.label);
  Ptr<HostMenuItemList> list = ctx.factory.NewMenuItemList();
  record.Items(list);
  for (const Entry& entry : desc.entries) {
    if (entry.when != nullptr && !IsTrue(entry.when(ctx))) continue;
    Ptr<HostMenuItem> item = ctx.factory.NewMenuItem();
    item->Ref(RefOf(ctx, entry));
    if (entry.qualifiers & kDisplayValue) item->Qualifier(MenuQualifier::DisplayValue, kTrue);
    if (entry.qualifiers & kReadOnly) item->Qualifier(MenuQualifier::ReadOnly, kTrue);
    list->Add(item, ListPos::Append, 0);
  }
}

}  // namespace kvx::menu
