// `tinto` with its desktop window.
#include "app/desktop.h"

int main(int argc, char** argv) { return tinto::frontEndMain(argc, argv, tinto::runDesktop); }
