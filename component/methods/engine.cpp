// The one engine that turns a method's row into host calls.
#include "common/defaults.h"
#include "methods/method.h"

namespace kvx::method {

void Describe(const Desc& desc, const Ctx& ctx, HostMethod& record) {
  if (desc.help_first) {
    record.Help(desc.help);
    record.Label(desc.label);
  } else {
    record.Label(desc.label);
    if (!desc.help.empty()) record.Help(desc.help);
  }
  if (desc.class_flag == kNoClassFlag) return;
  Ptr<HostFlagSet> flags = record.Class();
  MethodClassDefault(ctx, *flags);
  flags->Flag(desc.class_flag, kTrue);
}

}  // namespace kvx::method
