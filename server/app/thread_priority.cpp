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

}  // namespace hs::server
