/*
 * Gives a failure its category and its two texts, and checks at compile time that the status table
 * has one row per category in enumeration order. FailureOf rethrows the exception it is given and
 * lets the catch clauses, most derived first, choose the category, the line and the message.
 */
#include "host/core/error.h"

#include <iterator>

#include "hart/hartip_client.h"
#include "hart/key_files.h"
#include "hart/serial.h"
#include "host/core/loader.h"

namespace kvx::host {

namespace {

// The table follows the enumeration, row for row.
constexpr bool TableFollowsCategories() {
  // ErrorRow indexes the table by the category's value, so any added category needs its row at the
  // same place.
  for (std::size_t i = 0; i < std::size(kErrorTable); ++i) {
    if (static_cast<std::size_t>(kErrorTable[i].category) != i) return false;
  }
  return std::size(kErrorTable) == static_cast<std::size_t>(ErrorCategory::Internal) + 1;
}
static_assert(TableFollowsCategories());

Failure InternalFailure(const std::string& what) {
  const std::string line = "internal error: " + what;
  return {ErrorCategory::Internal, line, line};
}

}  // namespace

RequestFailed::RequestFailed(std::string operation, const HostError& error)
    : Error(ErrorCategory::RequestFailed, operation + " failed: " + error.description()),
      operation_(std::move(operation)),
      error_(error) {}

std::string RequestFailureLine(const std::string& operation, const HostError& error) {
  return "request " + operation + " failed: error " + HexCode(error.number()) + ", source " + error.source() +
         ": " + error.description();
}

Failure FailureOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailed& e) {
    return {e.category(), RequestFailureLine(e.operation(), e.error()), e.what()};
  } catch (const Error& e) {
    return {e.category(), e.what(), e.what()};
  } catch (const HostError& e) {
    // A host call that failed outside a request of the component.
    return {ErrorCategory::RequestFailed, RequestFailureLine("(host)", e), e.what()};
  } catch (const hart::ip::LinkError& e) {
    // Link and serial failures count as no answer; key file errors count as bad input.
    return {ErrorCategory::NoAnswer, e.what(), e.what()};
  } catch (const hart::SerialError& e) {
    return {ErrorCategory::NoAnswer, e.what(), e.what()};
  } catch (const hart::tls::KeyError& e) {
    return {ErrorCategory::BadInput, e.what(), e.what()};
  } catch (const std::exception& e) {
    return InternalFailure(e.what());
  } catch (...) {
    return InternalFailure("an exception of unknown type");
  }
}

}  // namespace kvx::host
