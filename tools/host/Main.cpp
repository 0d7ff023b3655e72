#include <iostream>

#include "tools/host/CommandLine.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false); // records arrive through std::cin in bulk
  return RunCommandLine(argc, argv);
}
