// Floats in text files. A float is written as the shortest decimal that reads back as the same
// float (0.1f is written 0.1, not 0.10000000149011612), so stored files and records show the
// values the game used.
#pragma once

namespace tinto {

/// The double whose shortest decimal form names `f`; `f` itself when no shorter form survives.
double shortestDecimal(float f);

}  // namespace tinto
