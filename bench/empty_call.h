// The yardstick of the component's own cost: one call of an empty virtual
// function, through an object whose class the caller cannot see.
#pragma once

namespace kvx::bench {

class Callee {
 public:
  virtual ~Callee() = default;
  virtual void Call() = 0;
};

// Defined in its own translation unit, so that no call to it is inlined or
// devirtualised, not even speculatively.
Callee& EmptyCallee();

}  // namespace kvx::bench
