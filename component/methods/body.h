// What every method body shares: its local arrays and locals table, the
// runtime obtained under the method's own name, the response handling, the
// abort check, the display text pattern and the indexed transfer of a block
// parameter.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/context.h"
#include "model/runtime.h"

namespace kvx::method {

// Commands and variables of the indexed parameter access: the block-table
// index goes into varIdx11, then transaction 1 of the command moves the
// parameter.
inline constexpr std::int32_t kReadMember = 174;
inline constexpr std::int32_t kWriteMember = 175;
inline constexpr std::int32_t kMemberTransaction = 1;
inline constexpr std::string_view kIndexVariable = "varIdx11";

// The command that resets the configuration-changed flag.
inline constexpr std::int32_t kResetConfigChanged = 38;

// Sizes of the local arrays: a status array and a display text.
inline constexpr std::int32_t kStatusSize = 3;
inline constexpr std::int32_t kDisplaySize = 60;

// No variable list passes with an interaction.
inline constexpr std::int32_t kNoVariables = 0;

// The four response-handling operations. Each is set to action 0, the two
// status operations with mask 255: nothing makes the runtime abort a send.
enum class Handling : std::uint8_t { AllResponseCodes, Status, XmtrAllResponseCodes, XmtrStatus };
using HandlingOrder = std::array<Handling, 4>;

// A new method-local array of the given size.
Ptr<MethodLocalArray> LocalArray(const Ctx& ctx, std::int32_t size);

// A locals table: the named arrays, then the named 32-bit integer locals.
using NamedArray = std::pair<std::string_view, Ptr<MethodLocalArray>>;
using NamedLong = std::pair<std::string_view, std::int32_t*>;
Ptr<MethodLocals> Locals(const Ctx& ctx, std::initializer_list<NamedArray> arrays = {},
                         std::initializer_list<NamedLong> longs = {});

// Where a body shows its texts: the display array "disp_string1" and the
// locals table handed over before each interaction.
struct Display {
  Ptr<MethodLocalArray> array{};
  Ptr<MethodLocals> locals{};
};

// One execution of a body. Creating it obtains the runtime under the
// method's own name and requests the runtime's second interface; the local
// arrays of the body are created before it.
class Execution {
 public:
  Execution(const Ctx& ctx, std::string_view name, std::int32_t obj, Truth& in_abort);

  HostMethodRuntime* operator->() const { return runtime_.get(); }

  // The four handling operations in the given order.
  void SetHandling(const HandlingOrder& order) const;

  // The abort check: false to go on with the next step. True when the
  // runtime asks for an abort and the method does not run as an abort method:
  // the registered abort methods have then run and the body must end.
  [[nodiscard]] bool Aborted() const;
  // The abort check as the body's last step.
  void FinalAbortCheck() const { (void)Aborted(); }

  // The display text pattern: the text in the current language becomes the
  // content of the display array, the locals table is handed over, then the
  // content is acknowledged, or is the prompt for the value of `variable`.
  void Show(const Display& display, std::string_view text) const;
  void Prompt(const Display& display, std::string_view text, std::string_view variable) const;

  // The block parameter at `index` moved by `command` (read or write).
  void Transfer(std::int32_t command, std::int32_t index) const;

 private:
  const Ctx& ctx_;
  std::int32_t obj_;
  Truth& in_abort_;
  Ptr<HostMethodRuntime> runtime_;
  Ptr<HostObject> second_;  // requested once, never called
};

}  // namespace kvx::method
