// The command-line parser's application, declared for the headers that
// register a command on it; the parser itself (CLI11, all of it in headers)
// is included only by the files that build or parse the command line.
#pragma once

namespace CLI {
class App;
}  // namespace CLI
