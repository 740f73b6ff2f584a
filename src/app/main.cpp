#include <iostream>
#include <string>
#include <vector>

#if defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#endif

#include "app/runner.h"

int main(int argc, char** argv) {
#ifdef M_ARENA_MAX
  // Pictures are decoded on worker threads and let go on the game's thread. With an arena per
  // thread, each arena keeps the memory of the pictures it once held; one shared arena lets the
  // memory of the last level's pictures serve the next level's instead (some 20 MB less at peak).
  mallopt(M_ARENA_MAX, 1);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return tinto::tintoMain(args, std::cout, std::cerr);
}
