// `tinto` without a window library: the same command line, and `play` plays the headless demo.
#include "app/front_end.h"

int main(int argc, char** argv) { return tinto::frontEndMain(argc, argv, tinto::noWindow); }
