/*
 * Provides the empty virtual call through a function-local static object.
 */
#include "bench/empty_call.h"

namespace kvx::bench {

namespace {

class Empty final : public Callee {
 public:
  void Call() override {}
};

}  // namespace

Callee& EmptyCallee() {
  static Empty callee;
  return callee;
}

}  // namespace kvx::bench
