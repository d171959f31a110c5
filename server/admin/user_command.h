// "hscore-server admin user ...": the accounts of the moderators' console.
//   user add NAME --role moderator|admin   a new account
//   user passwd NAME                       a new password (ends its sessions)
//   user remove NAME                       (ends its sessions)
//   user list
// A password is read from standard input, never from the command line: on
// a terminal it is asked for twice without echo, else the first line is it.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace hs::server {

class ScoreStore;

// `args` are the words after "user"; `actor` is recorded with each change.
// Returns the exit status: 0 done, 1 no such account or a failure, 2 a
// usage error (a bad name, role or password).
int RunUserCommand(const std::vector<std::string>& args, ScoreStore& store, std::istream& in, bool terminal,
                   std::ostream& out, std::ostream& err, const std::string& actor);

}  // namespace hs::server
