// hscore-server: the portal's score server (server/app/server_command.h).
#include <iostream>
#include <string>
#include <vector>

#include "server/app/server_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "hscore-server admin --config FILE ..." as well as "--config FILE admin ...".
    return hs::server::RunServerCommand(args, std::cout, std::cerr);
}
