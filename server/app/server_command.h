// The command line of hscore-server:
//   hscore-server --config FILE              serves until SIGINT or SIGTERM
//   hscore-server --config FILE admin ARGS   moderation (server/admin)
//   hscore-server --config FILE check        reads the configuration and the
//                                            database, then exits
// Exit status: 0 done, 1 a failure at run time (database, address in use),
// 2 a bad configuration or command line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hs::server {

int RunServerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hs::server
