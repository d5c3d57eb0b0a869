// Every export returns its failure result when the work inside it throws
// (std::bad_alloc on memory exhaustion, or any other exception): nothing is
// allowed to unwind into a caller of the C interface. Objects under
// construction are released by their owners on the way out, and the locks by
// their guards.
#pragma once

#include <utility>

namespace zv::api {

template <typename Result, typename Work>
Result NoThrow(Result failure, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        return failure;
    }
}

}  // namespace zv::api
