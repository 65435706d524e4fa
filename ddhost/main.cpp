/*
 * Runs the command line, reports any exception that escapes as an internal error, then flushes
 * standard output.
 */
#include <iostream>

#include "ddhost/cli.h"
#include "ddhost/output_file.h"
#include "host/core/values.h"

int main(int argc, char** argv) {
  int status = kvx::ddhost::kExitInternal;
  try {
    status = kvx::ddhost::Run(argc, argv, std::cout, std::cerr);
  } catch (...) {
    std::cerr << "ddhost: internal error\n";
  }
  // What could not be written is no success.
  try {
    kvx::ddhost::FlushStandardOutput();
  } catch (const kvx::host::InputError& e) {
    std::cerr << "ddhost: " << e.what() << '\n';
    // A failed flush replaces only success; an earlier nonzero status is kept.
    if (status == kvx::ddhost::kExitOk) status = kvx::ddhost::kExitBadInput;
  }
  return status;
}
