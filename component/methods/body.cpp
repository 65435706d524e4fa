/*
 * Supplies what every method body shares: local arrays and locals tables made through the
 * context's factory, and Execution, which binds one run of a body to the runtime obtained under
 * its method name. A body sets its response handling, then after each step (a shown text, a prompt
 * or a parameter transfer) asks Aborted whether to stop. Aborted runs the registered abort methods
 * through Run, each with its own abort flag set, so their own checks never act. Each display
 * interaction first writes the text into the display array and hands over the locals table, then
 * calls the runtime.
 */
#include "methods/body.h"

#include "methods/routing.h"

namespace kvx::method {

namespace {

// Status mask and action of the handling: every status, no abort.
constexpr std::int32_t kEveryStatus = 255;
constexpr std::int32_t kNoAbort = 0;

}  // namespace

Ptr<MethodLocalArray> LocalArray(const Ctx& ctx, std::int32_t size) {
  Ptr<MethodLocalArray> array = ctx.factory.NewLocalArray();
  array->Size(size);
  return array;
}

Ptr<MethodLocals> Locals(const Ctx& ctx, std::initializer_list<NamedArray> arrays,
                         std::initializer_list<NamedLong> longs) {
  Ptr<MethodLocals> locals = ctx.factory.NewLocals();
  for (const auto& [name, array] : arrays) locals->AddArray(name, array);
  for (const auto& [name, local] : longs) locals->AddLong(name, local);
  return locals;
}

Execution::Execution(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort)
    : ctx_(ctx), obj_(obj), in_abort_(in_abort), runtime_(ctx.cm.GetMethodRuntime(obj, name)) {
  second_ = runtime_->SecondInterface();
}

void Execution::SetHandling(const HandlingOrder& order) const {
  // Entries are applied in array order, so the runtime receives the four settings in the order the
  // body's HandlingOrder lists them.
  for (Handling h : order) {
    switch (h) {
      case Handling::AllResponseCodes:
        runtime_->SetAllResponseCodesHandling(kNoAbort);
        break;
      case Handling::Status:
        runtime_->SetStatusHandling(kEveryStatus, kNoAbort);
        break;
      case Handling::XmtrAllResponseCodes:
        runtime_->SetXmtrAllResponseCodesHandling(kNoAbort);
        break;
      case Handling::XmtrStatus:
        runtime_->SetXmtrStatusHandling(kEveryStatus, kNoAbort);
        break;
    }
  }
}

bool Execution::Aborted() const {
  // An execution that is itself an abort method stops here; for example a body started from the
  // loop below gets nested = kTrue, so all its own checks return false at once.
  if (runtime_->AbortRequested() == kFalse || in_abort_ != kFalse) return false;
  // Each abort method runs as an abort method itself, so an abort it meets
  // is not acted on and abort processing never nests.
  Ptr<HostRefSequence> methods = runtime_->AbortMethods();
  // The count is read once and bounds both loops below.
  const std::int32_t count = methods->Count();
  for (std::int32_t i = 0; i < count; ++i) {
    Ptr<HostItemRef> ref = methods->Item(i);
    [[maybe_unused]] Ptr<HostMethod> method = ctx_.cm.Items()->Item(ref)->AsMethod();
    Truth nested = kTrue;
    // Each abort method is run by name, in registration order; a name with no routed body runs
    // nothing.
    Run(ctx_, ref->Name(), obj_, nested);
  }
  // Only after every abort method has run is each reference passed to the kernel's GetMethod, in
  // the same order.
  for (std::int32_t i = 0; i < count; ++i) ctx_.kernel.GetMethod(methods->Item(i));
  // True ends the caller; for example Trim then returns false and TrimmCurrOutp1 returns without
  // further steps.
  return true;
}

void Execution::Show(const Display& display, std::string_view text) const {
  // The array's content is set before SetLocals, so the table handed over already carries the text
  // in the current language.
  display.array->Value(runtime_->GetDictionaryString(text));
  runtime_->SetLocals(display.locals);
  // The acknowledged text is read back from the array rather than taken from the dictionary call.
  runtime_->Acknowledge(display.array->Value(), kNoVariables);
}

void Execution::Prompt(const Display& display, std::string_view text, std::string_view variable) const {
  display.array->Value(runtime_->GetDictionaryString(text));
  runtime_->SetLocals(display.locals);
  runtime_->GetDeviceVariableValue(display.array->Value(), kNoVariables, variable);
}

void Execution::Transfer(std::int32_t command, std::int32_t index) const {
  // The index is assigned before the command is sent, so a later Transfer with another index
  // replaces it.
  runtime_->AssignLong(kIndexVariable, index);
  runtime_->SendCommandTransaction(command, kMemberTransaction);
}

}  // namespace kvx::method
