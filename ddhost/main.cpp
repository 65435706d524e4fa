#include <iostream>

#include "ddhost/cli.h"

int main(int argc, char** argv) {
  try {
    return kvx::ddhost::Run(argc, argv, std::cout, std::cerr);
  } catch (...) {
    std::cerr << "ddhost: internal error\n";
    return kvx::ddhost::kExitBadInput;
  }
}
