// Keeps exceptions from crossing the C interface: every export runs its work
// through Guarded, which turns any exception into the export's failure result.
#pragma once

#include <utility>

namespace hs {

template <typename Result, typename Work>
Result Guarded(Result failure, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        return failure;
    }
}

template <typename Work>
void Guarded(Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (...) {
    }
}

}  // namespace hs
