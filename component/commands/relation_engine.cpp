// The one engine that turns a relation's row into host calls: a new refreshed
// list, then a new trigger list, each holding variable references in order.
#include "commands/relation.h"

namespace kvx::rel {

namespace {

void AddAll(const Ctx& ctx, HostRefCollection& list, const Names& names) {
  for (std::string_view name : names.view()) list.Add(ctx.Ref(name, ItemKind::Variable));
}

}  // namespace

void Describe(const Desc& d, const Ctx& ctx, HostRelation& record) {
  Ptr<HostRefCollection> refreshed = ctx.factory.NewRefCollection();
  record.Refreshed(refreshed);
  AddAll(ctx, *refreshed, d.refreshed);
  Ptr<HostRefCollection> triggers = ctx.factory.NewRefCollection();
  record.Triggers(triggers);
  AddAll(ctx, *triggers, d.triggers);
}

}  // namespace kvx::rel
