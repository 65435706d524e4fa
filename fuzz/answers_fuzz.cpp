// A method run as `ddhost run METHOD --answers FILE` makes it: the operator's
// answers from an answers file (or typed at a terminal), the reference method runtime, the HART link
// and the simulated device, in any language, after current values of any
// kind were set. The answers file and the values come from the fuzzer. A
// failing request of the component (RequestFailed) and a refused answers
// file (InputError) are the defined outcomes; anything else that escapes,
// and any sanitizer report, is a finding.
#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "device/device.h"
#include "fuzz/fuzz_host.h"
#include "host/core/values.h"
#include "host/link/hart_link.h"
#include "host/methods/runtime.h"
#include "model/codes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kvx::fuzz::SharedSession();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace host = kvx::host;
  FuzzedDataProvider in(data, size);
  host::Session& s = kvx::fuzz::SharedSession();
  kvx::fuzz::ResetSession(s);
  static constexpr std::array<std::string_view, 5> kLanguages = {"en", "de", "fr", "it", "kt"};
  const std::string lang(kLanguages[in.ConsumeIntegralInRange<std::size_t>(0, kLanguages.size() - 1)]);
  const std::string method = kvx::fuzz::ItemName(in, s, kvx::ItemKind::Method);
  const int values = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < values; ++i) {
    std::string variable = kvx::fuzz::ItemName(in, s, kvx::ItemKind::Variable);
    s.values()[variable] = kvx::fuzz::AnyValue(in);
  }
  // The answers as a file (read whole, within its limit) or typed at a
  // terminal (a line at a time, within the limits of line length and
  // refused answers).
  const bool typed = in.ConsumeBool();
  std::istringstream answers_file(in.ConsumeRemainingBytesAsString());
  std::ostringstream shown;
  try {
    std::unique_ptr<host::Operator> answers;
    if (typed) {
      answers = std::make_unique<host::TerminalOperator>(answers_file, shown);
    } else {
      answers = std::make_unique<host::ScriptedOperator>(host::ReadAnswers("-", answers_file));
    }
    host::Operator& op = *answers;
    kvx::device::Device& device = kvx::fuzz::FreshDevice();
    kvx::device::InProcess transport(device);
    host::HartLink link(s, transport);
    host::MethodRunner runner(s, link, op, lang);
    (void)runner.Run(method);
  } catch (const host::RequestFailed&) {
  } catch (const host::InputError&) {
  } catch (const std::exception& e) {
    kvx::fuzz::Unexpected("method run", e);
  }
  return 0;
}
