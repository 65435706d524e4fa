// The one engine that turns a collection's row into host calls: the label
// where present, then a new member list with every member in order.
#include "commands/collection.h"

namespace kvx::coll {

void Describe(const Desc& d, const Ctx& ctx, HostCollection& record) {
  if (d.label) record.Label(*d.label);
  Ptr<HostMemberList> members = ctx.factory.NewMemberList();
  record.Members(members);
  for (const Member& m : d.members) {
    Ptr<HostMember> member = ctx.factory.NewMember();
    member->Name(m.name);
    member->Ref(ctx.Ref(m.variable, ItemKind::Variable));
    member->Description(m.description);
    member->Help(m.help);
    members->Add(member);
  }
}

}  // namespace kvx::coll
