#include "server/app/thread_priority.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

namespace hs::server {

std::string MakeThisThreadRealtime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    return error == 0 ? std::string() : std::strerror(error);
}

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace hs::server
