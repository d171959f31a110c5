// hscore-server: the portal's score server (server/app/server_command.h).
#include <sys/resource.h>

#include <iostream>
#include <string>
#include <vector>

#include "server/app/server_command.h"

namespace {

// Every open connection holds a descriptor. The soft limit is often 1024,
// below the connection cap (limits.max_connections), so that a crowd of slow
// clients would make accept fail for everyone else: the soft limit goes up
// to the hard one.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    RaiseDescriptorLimit();
    std::vector<std::string> args(argv + 1, argv + argc);
    // "hscore-server admin --config FILE ..." as well as "--config FILE admin ...".
    return hs::server::RunServerCommand(args, std::cout, std::cerr);
}
