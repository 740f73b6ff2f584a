// `tinto` without a window library: the same command line, and `play` plays the headless demo.
#include "game/runner/front_end.h"

int main(int argc, char** argv) { return tinto::frontEndMain(argc, argv, tinto::noWindow); }
