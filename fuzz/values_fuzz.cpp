// ddhost's parsing of what a person types: `--set NAME=VALUE` (the
// assignment and its value literal), the `--state` file's JSON, and the
// lines of an `--answers` file. A bad input may only be refused with
// InputError; anything else that escapes, and any sanitizer report, is a
// finding. A literal that parses gives the same value when parsed again
// from its assignment.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_host.h"
#include "host/core/values.h"
#include "host/methods/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int what = in.ConsumeIntegralInRange(0, 3);
  const std::string text = in.ConsumeRemainingBytesAsString();
  try {
    switch (what) {
      case 0: {
        const kvx::Tagged value = kvx::host::ParseValueLiteral(text);
        const kvx::host::Assignment again = kvx::host::ParseAssignment("x=" + text);
        // NaN is the one value unequal to itself.
        const bool nan = value.kind() == kvx::TagKind::F64 && value.f64() != value.f64();
        if (!nan && !(again.value == value)) {
          kvx::fuzz::Finding("a literal parses differently inside an assignment");
        }
        break;
      }
      case 1:
        (void)kvx::host::ParseAssignment(text);
        break;
      case 2:
        (void)kvx::host::ParseStateJson(text);
        break;
      default: {
        std::istringstream stdin_text(text);
        (void)kvx::host::ReadAnswers("-", stdin_text);
        break;
      }
    }
  } catch (const kvx::host::InputError&) {
  } catch (const std::exception& e) {
    kvx::fuzz::Unexpected("parsing", e);
  }
  return 0;
}
