// The host's errors: the table from category to exit status and HTTP
// status, how each kind of exception is reported, and the exit status of an
// internal error, which is never that of bad input.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ddhost/cli.h"
#include "ddhost/connection.h"
#include "hart/hartip_client.h"
#include "hart/key_files.h"
#include "hart/serial.h"
#include "host/core/error.h"
#include "tests/ddhost_process.h"
#include "tests/serve_device.h"

namespace kvx {
namespace {

using host::ErrorCategory;

// Walks every expected row through ExitStatus and HttpStatus, so the table and these two lookups
// must agree on each category.
TEST(ErrorCategories, EveryCategoryHasItsExitStatusAndHttpStatus) {
  struct Row {
    ErrorCategory category;
    int exit_status;
    int http_status;
  };
  const Row rows[] = {
      {ErrorCategory::BadInput, 1, 400},      {ErrorCategory::NotFound, 1, 404},
      {ErrorCategory::Forbidden, 1, 403},     {ErrorCategory::Conflict, 1, 409},
      {ErrorCategory::TooLarge, 1, 413},      {ErrorCategory::NotJson, 1, 415},
      {ErrorCategory::ValueRefused, 1, 422},  {ErrorCategory::Unavailable, 1, 503},
      {ErrorCategory::RequestFailed, 2, 500}, {ErrorCategory::Refused, 3, 502},
      {ErrorCategory::NoAnswer, 4, 502},      {ErrorCategory::Internal, 70, 500},
  };
  // The loop checks only the rows listed here, so equal sizes make a category added to kErrorTable
  // without a row here fail the test.
  ASSERT_EQ(std::size(rows), std::size(host::kErrorTable));
  for (const Row& row : rows) {
    // Names the category in any failure below, since one loop covers all twelve rows.
    SCOPED_TRACE(host::ErrorRow(row.category).name);
    EXPECT_EQ(host::ExitStatus(row.category), row.exit_status);
    EXPECT_EQ(host::HttpStatus(row.category), row.http_status);
  }
  // The command line's statuses are the table's; an internal error has one
  // that nothing else has.
  EXPECT_EQ(ddhost::kExitBadInput, 1);
  EXPECT_EQ(ddhost::kExitRequestFailed, 2);
  EXPECT_EQ(ddhost::kExitRefused, 3);
  EXPECT_EQ(ddhost::kExitNoAnswer, 4);
  // Internal maps to 70 and the other rows to 1 through 4, so a script reading status 70 knows the
  // program failed rather than its input or the device.
  for (const auto& row : host::kErrorTable) {
    if (row.category != ErrorCategory::Internal) {
      EXPECT_NE(row.exit_status, ddhost::kExitInternal) << row.name;
    }
  }
}

// Throws what `raise` throws and reports it as ddhost does.
template <class Raise>
std::pair<int, std::string> ReportedAsDdhost(Raise raise) {
  // ReportFailure writes its one line here instead of to the process's standard error, so the test
  // can compare the text.
  std::ostringstream err;
  try {
    raise();
  } catch (...) {
    // Called inside the handler because ReportFailure is given only the stream and must find the
    // exception in flight itself.
    const int status = ddhost::ReportFailure(err);
    return {status, err.str()};
  }
  // Reached only when raise does not throw; no case expects -1, so such a case fails on its
  // status.
  return {-1, ""};
}

TEST(ErrorCategories, EachExceptionIsReportedWithItsCategorysStatus) {
  // Shared by two cases: wrapped in RequestFailed it reports the named request, thrown bare it
  // reports the request as "(host)"; both give status 2.
  const HostError not_found(kErrNotFound, "HostKernel.GetVariable", "no variable named X");
  struct Case {
    std::string name;
    std::function<void()> raise;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"input", [] { throw host::InputError("unknown variable 'X'"); }, 1, "ddhost: unknown variable 'X'\n"},
      {"component", [] { throw host::LoadError("cannot load 'x.so'"); }, 1, "ddhost: cannot load 'x.so'\n"},
      {"key file", [] { throw hart::tls::KeyError("--psk-key-file 'k' is empty"); }, 1,
       "ddhost: --psk-key-file 'k' is empty\n"},
      {"request", [&] { throw host::RequestFailed("ComputeVarAttrs(CURROUTPSPAN)", not_found); }, 2,
       "ddhost: request ComputeVarAttrs(CURROUTPSPAN) failed: error 0x80070490, source "
       "HostKernel.GetVariable: no variable named X\n"},
      {"host call", [&] { throw not_found; }, 2,
       "ddhost: request (host) failed: error 0x80070490, source HostKernel.GetVariable: no variable named "
       "X\n"},
      {"refused greeting", [] { throw ddhost::LinkFailure("the device refused command 0", true); }, 3,
       "ddhost: the device refused command 0\n"},
      {"no answer", [] { throw ddhost::LinkFailure("no device answers"); }, 4, "ddhost: no device answers\n"},
      {"session", [] { throw hart::ip::LinkError("HART-IP server closed the session"); }, 4,
       "ddhost: HART-IP server closed the session\n"},
      {"serial port", [] { throw hart::SerialError("cannot open the serial port x"); }, 4,
       "ddhost: cannot open the serial port x\n"},
      // None of ours: a fault of this program, whatever its text.
      {"logic error", [] { throw std::logic_error("a given transport\nneeds its constructor"); }, 70,
       "ddhost: internal error: a given transport needs its constructor\n"},
      {"out of memory", [] { throw std::bad_alloc(); }, 70, "ddhost: internal error: std::bad_alloc\n"},
      {"plain runtime error", [] { throw std::runtime_error("poll failed"); }, 70,
       "ddhost: internal error: poll failed\n"},
      {"unknown type", [] { throw 42; }, 70, "ddhost: internal error: an exception of unknown type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case throws inside ReportedAsDdhost's try, so the report sees the same exception a real
    // ddhost run would.
    const auto [status, err] = ReportedAsDdhost(c.raise);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err, c.err);
  }
}

// The API's report keeps only the request and the error's text, without the code and source that
// the command line prints, and prefixes "internal error: " for foreign exceptions.
TEST(ErrorCategories, TheApiTellsAFailedRequestByItsOwnTextAndAnInternalErrorAsSuch) {
  try {
    throw host::RequestFailed("ComputeVarAttrs(X)", HostError(kErrFail, "component", "broken"));
  } catch (...) {
    // Read inside the handler, where the current exception is the one just thrown.
    const host::Failure f = host::CurrentFailure();
    EXPECT_EQ(host::HttpStatus(f.category), 500);
    EXPECT_EQ(f.message, "ComputeVarAttrs(X) failed: broken");
  }
  try {
    throw std::out_of_range("map::at");
  } catch (...) {
    const host::Failure f = host::CurrentFailure();
    // A standard library exception is none of the host's categories, so it falls to Internal,
    // whose HTTP status is 500.
    EXPECT_EQ(f.category, ErrorCategory::Internal);
    EXPECT_EQ(f.message, "internal error: map::at");
  }
}

// Where the servers of serve-device cannot start: the port taken is bad
// input (1), a serial port that cannot be opened no answer (4); one line each.
TEST(ErrorCategories, ServeDeviceThatCannotStartSaysWhyWithItsStatus) {
  // This server holds a port for the rest of the test, so the second serve-device below finds it
  // in use.
  test::ServeDevice taken({"--tcp", "--process", "off"});
  // Without a port, the listen address below would name no taken port and the test would prove
  // nothing.
  ASSERT_FALSE(taken.port().empty());
  const test::Result busy =
      test::Ddhost({"serve-device", "--listen", "127.0.0.1:" + taken.port(), "--tcp", "--process", "off"});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.err, "ddhost: cannot listen on 127.0.0.1:" + taken.port() + ": Address already in use\n");
  // The path does not exist, so opening it fails and the operating system's reason ends the line.
  const test::Result no_port = test::Ddhost({"serve-device", "--serial", "/nonexistent/ttyUSB7"});
  EXPECT_EQ(no_port.status, 4);
  EXPECT_EQ(no_port.err,
            "ddhost: cannot open the serial port /nonexistent/ttyUSB7: No such file or directory\n");
}

}  // namespace
}  // namespace kvx
