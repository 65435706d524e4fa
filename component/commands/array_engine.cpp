// The one engine that turns an array's row into host calls: the help where
// present, then a new element list with every element in order.
#include "commands/array.h"

namespace kvx::arr {

void Describe(const Desc& d, const Ctx& ctx, HostItemArray& record) {
  if (d.help) record.Help(*d.help);
  Ptr<HostElementList> elements = ctx.factory.NewElementList();
  record.Elements(elements);
  for (const Element& e : d.elements) {
    Ptr<HostElement> element = ctx.factory.NewElement();
    element->Index(e.index);
    if (e.resolved) {
      if (Ptr<HostItemRef> ref = ref::Resolve(ctx, *e.resolved)) element->Ref(ref);
    } else {
      element->Ref(ctx.Ref(e.item, e.kind));
    }
    element->Description(e.description);
    element->Help(e.help);
    elements->Add(element, 0, 0);
  }
}

}  // namespace kvx::arr
