// Clocks: the millisecond tick, sleeping, the calendar time in UTC and the
// processor's time-stamp counter.
#include <windows.h>
#include <x86intrin.h>

#include "platform/win32/win32_platform.h"

namespace hs::win32 {

namespace {

// The guard around reading the time-stamp counter: a system may forbid the
// instruction in user mode, and the processor then raises an exception. The
// vectored handler turns that exception, and only that one, into a failed
// read: it skips the two-byte RDTSC (0F 31) on the guarded thread.
volatile DWORD g_guardedThread = 0;
volatile bool g_counterFaulted = false;

LONG CALLBACK CounterFault(EXCEPTION_POINTERS* info) {
    if (g_guardedThread == 0 || g_guardedThread != GetCurrentThreadId())
        return EXCEPTION_CONTINUE_SEARCH;
    const auto* code = static_cast<const unsigned char*>(info->ExceptionRecord->ExceptionAddress);
    if (!code || code[0] != 0x0F || code[1] != 0x31) return EXCEPTION_CONTINUE_SEARCH;
    g_counterFaulted = true;
#ifdef _WIN64
    info->ContextRecord->Rip += 2;
#else
    info->ContextRecord->Eip += 2;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

}  // namespace hs::win32

namespace hs {

using namespace win32;

std::uint32_t SystemServices::TickCount() { return GetTickCount(); }

void SystemServices::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

SystemTimeUtc SystemServices::CurrentTimeUtc() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    SystemTimeUtc utc{};
    utc.year = now.wYear;
    utc.month = now.wMonth;
    utc.dayOfWeek = now.wDayOfWeek;
    utc.day = now.wDay;
    utc.hour = now.wHour;
    utc.minute = now.wMinute;
    utc.second = now.wSecond;
    utc.milliseconds = now.wMilliseconds;
    return utc;
}

bool SystemServices::ReadCycleCounter(std::uint64_t* value) {
    void* guard = AddVectoredExceptionHandler(1, CounterFault);
    if (!guard) return false;
    g_counterFaulted = false;
    g_guardedThread = GetCurrentThreadId();
    const std::uint64_t counter = __rdtsc();
    g_guardedThread = 0;
    RemoveVectoredExceptionHandler(guard);
    if (g_counterFaulted) return false;
    *value = counter;
    return true;
}

}  // namespace hs
