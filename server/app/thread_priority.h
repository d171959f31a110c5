// The scheduling of the calling thread.
#pragma once

#include <cstdint>
#include <string>

namespace hs::server {

// Puts the calling thread under the round-robin real-time policy at the
// lowest real-time priority: it then runs before every thread of the normal
// policy, of this process and of the others. Empty when done, else why not
// (the process lacks the right: CAP_SYS_NICE, or RLIMIT_RTPRIO of 1 or more).
std::string MakeThisThreadRealtime();

// Lowers the calling thread's priority under the normal policy to the nice
// value `nice` (1 to 19, from 0) with a slice of `sliceNs` (0.1 to 100 ms;
// Linux 6.12 on, else the nice value alone): a thread of the normal
// priority woken meanwhile gets the core within that slice, and the thread
// runs on what the others leave. Needs no right. Empty when done, else why
// not.
std::string LowerThisThreadsPriority(int nice, std::int64_t sliceNs);

// Names the calling thread for ps, top and perf (at most 15 bytes).
void NameThisThread(const char* name);

// The cores that this process may run on (its affinity: taskset, a
// cgroup's cpuset), at least 1.
unsigned UsableCores();

}  // namespace hs::server
