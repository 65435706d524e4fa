// What the host reads from outside (state files, answers, configurations,
// request bodies): read with a size limit that is checked while reading, so
// that an endless or huge input (a pipe that never ends, /dev/zero) is
// refused after the limit and never held whole; JSON read strictly.
#pragma once

#include <cstddef>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kvx::host {

// The largest state file (--state, sim:FILE, serve-device --state-file)
// and the deepest nesting in it.
inline constexpr std::size_t kMaxStateBytes = 1 << 20;
inline constexpr std::size_t kMaxStateDepth = 8;
// The largest answers file (--answers, also from standard input).
inline constexpr std::size_t kMaxAnswersBytes = 64 * 1024;

// The whole content of the file `path` ("-": `standard_input`, when given),
// at most `limit` bytes. `what` names it in error lines ("state file").
// Throws InputError: "cannot read WHAT 'PATH': REASON" (also for a
// directory), "WHAT 'PATH' is larger than LIMIT bytes".
std::string ReadInput(const std::string& path, std::size_t limit, std::string_view what,
                      std::istream* standard_input = nullptr);

// At most `limit` bytes of `in` up to its end; InputError as above when
// there are more.
std::string ReadInput(std::istream& in, std::size_t limit, std::string_view what, const std::string& name);

// One JSON document read from outside: malformed JSON, a key that appears
// twice in one object and nesting deeper than `max_depth` levels of objects
// and arrays are refused with InputError, one line that names the key and
// where it is ("the key 'tag' appears twice in the object at '/device'").
template <class J>
J ParseStrictJson(std::string_view text, std::size_t max_depth);

}  // namespace kvx::host
