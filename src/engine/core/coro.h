// The one place that includes the coroutine library. The desktop toolchains ship <coroutine>; the
// web toolchain's C++ library only has <experimental/coroutine>, with the same names one namespace
// down. Engine code uses tinto::coro:: and never names either. Nothing here relies on symmetric
// transfer: long chains of it overflow the stack on the web build.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace tinto::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace tinto::coro
#define TINTO_CORO_HAS_NOOP 1
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
#if defined(__clang__)
// Clang warns at every coroutine that the experimental names are going away; that is exactly the
// library this toolchain has, so the warning can only break the -Werror build. Deliberately not
// popped: the warning fires where the coroutines are defined, in the files that include us.
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif
namespace tinto::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
// noop_coroutine is left out here: whether this library has it depends on its version, and the
// engine does not need it. Code that wants it checks TINTO_CORO_HAS_NOOP.
}  // namespace tinto::coro
#else
#error "no coroutine library: the engine needs <coroutine> or <experimental/coroutine>"
#endif
