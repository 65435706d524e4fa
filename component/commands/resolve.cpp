/*
 * Resolves array-element and collection-member references through the kernel on every call,
 * turning an empty result into a logged message and a null reference. The member path reuses
 * LookUpElement with a fixed index, asks that element's collection for the member by its text
 * name, then checks the kind of the found reference.
 */
#include "commands/resolve.h"

#include <algorithm>

#include "common/values.h"

namespace kvx::ref {

Ptr<HostItem> LookUpElement(const Ctx& ctx, const ElementOf& element) {
  Ptr<HostItem> array = ctx.kernel.GetArray(ctx.Ref(element.array, ItemKind::Array))->AsItem();
  const Tagged index =
      element.index_variable.empty() ? Tagged::I16(element.index) : ReadValue(ctx, element.index_variable);
  return ctx.kernel.GetArrayElement(array->AsArray(), index);
}

Ptr<HostItemRef> Resolve(const Ctx& ctx, const ElementOf& element) {
  Ptr<HostItem> item = LookUpElement(ctx, element);
  if (!item) {
    WriteReferenceMessage(ctx, element.pos, kEvaluatesToNothing);
    return nullptr;
  }
  return item->Ref();
}

Ptr<HostItemRef> Resolve(const Ctx& ctx, const MemberOf& member) {
  // The member path never uses an index variable, only the fixed index.
  Ptr<HostItem> element = LookUpElement(ctx, {.array = member.array, .index = member.index});
  Ptr<HostItem> found;
  if (!element) {
    WriteReferenceMessage(ctx, member.pos, kEvaluatesToNothing);
  } else {
    found = ctx.kernel.GetCollectionMember(element->AsCollection(), Tagged::Text(member.member));
  }
  if (!found) {
    WriteReferenceMessage(ctx, member.pos, kEvaluatesToNothing);
    return nullptr;
  }
  Ptr<HostItemRef> ref = found->Ref();
  // With an empty `kinds` list, find always reaches the end, so every item is reported as
  // `wrong_kind`.
  if (std::find(member.kinds.begin(), member.kinds.end(), ref->Kind()) == member.kinds.end()) {
    WriteReferenceMessage(ctx, member.pos, member.wrong_kind);
    return nullptr;
  }
  return ref;
}

}  // namespace kvx::ref
