// The names of the console's accounts: 1 to 64 of the letters a-z, A-Z, the
// digits and ". _ - @", so that a name is the same text in a log line, in a
// page and on a command line, and never looks like another.
#pragma once

#include <string>

namespace hs::server {

// Why `name` is not taken for an account (empty: it is).
std::string AccountNameProblem(const std::string& name);

}  // namespace hs::server
