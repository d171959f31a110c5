// Runs the work of every export: first the rest of the library's start-up
// (once after process attach, frame/library_module.h), then the work itself,
// and keeps exceptions from crossing the C interface: any exception becomes
// the export's failure result. The export's name (its __func__) names the
// call in the diagnostics' lines of its failures.
#pragma once

#include <exception>
#include <utility>

#include "frame/diagnostics.h"
#include "frame/library_module.h"

namespace hs {

inline void ReportStoppingException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        ReportFailure("an error stopped the call", e.what());
    } catch (...) {
        ReportFailure("an error stopped the call", nullptr);
    }
}

template <typename Result, typename Work>
Result Guarded(const char* call, Result failure, Work&& work) noexcept {
    const DiagnosticCall named(call);
    try {
        CompleteStartUp();
        return std::forward<Work>(work)();
    } catch (...) {
        ReportStoppingException();
        return failure;
    }
}

template <typename Work>
void Guarded(const char* call, Work&& work) noexcept {
    const DiagnosticCall named(call);
    try {
        CompleteStartUp();
        std::forward<Work>(work)();
    } catch (...) {
        ReportStoppingException();
    }
}

}  // namespace hs
