// The scheduling of the calling thread.
#pragma once

#include <string>

namespace hs::server {

// Puts the calling thread under the round-robin real-time policy at the
// lowest real-time priority: it then runs before every thread of the normal
// policy, of this process and of the others. Empty when done, else why not
// (the process lacks the right: CAP_SYS_NICE, or RLIMIT_RTPRIO of 1 or more).
std::string MakeThisThreadRealtime();

// The cores that this process may run on (its affinity: taskset, a
// cgroup's cpuset), at least 1.
unsigned UsableCores();

}  // namespace hs::server
