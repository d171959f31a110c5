// Runs the work of every export: first the rest of the library's start-up
// (once after process attach, frame/library_module.h), then the work itself,
// and keeps exceptions from crossing the C interface: any exception becomes
// the export's failure result.
#pragma once

#include <utility>

#include "frame/library_module.h"

namespace hs {

template <typename Result, typename Work>
Result Guarded(Result failure, Work&& work) noexcept {
    try {
        CompleteStartUp();
        return std::forward<Work>(work)();
    } catch (...) {
        return failure;
    }
}

template <typename Work>
void Guarded(Work&& work) noexcept {
    try {
        CompleteStartUp();
        std::forward<Work>(work)();
    } catch (...) {
    }
}

}  // namespace hs
