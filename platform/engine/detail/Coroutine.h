#pragma once

// The coroutine types under std. Emscripten's libc++ still has them only in
// <experimental/coroutine>, where clang 14 also looks for them; the engine names them the
// standard way on both.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>

namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#endif
