#include "server/app/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace hs::server {

std::string MakeThisThreadRealtime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    return error == 0 ? std::string() : std::strerror(error);
}

namespace {

// The kernel's struct sched_attr (sched_setattr(2)), its first version.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // the normal policy's slice, in ns (Linux 6.12 on)
    std::uint64_t deadline;
    std::uint64_t period;
};

}  // namespace

std::string LowerThisThreadsPriority(int nice, std::int64_t sliceNs) {
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = nice;
    attr.runtime = static_cast<std::uint64_t>(sliceNs);
    if (sliceNs > 0 && syscall(SYS_sched_setattr, 0, &attr, 0) == 0) return {};
    // An older kernel: the nice value alone, each thread's own on Linux.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) return std::strerror(errno);
    return {};
}

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace hs::server
