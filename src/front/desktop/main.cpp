// `tinto` with its desktop window.
#include "front/desktop/desktop.h"

int main(int argc, char** argv) { return tinto::frontEndMain(argc, argv, tinto::runDesktop); }
