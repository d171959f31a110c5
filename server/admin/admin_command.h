// The moderation commands of "hscore-server admin ...", run against the
// server's store (library hscore_admin):
//   list-flagged [--all] [GAME]  results awaiting review (--all: every
//                                flagged one) with their reasons
//   show ID                      one result with every field
//   accept ID [NOTE...]          a result awaiting review goes on the boards
//   reject ID [NOTE...]          it stays off them (the note: the reason the
//                                player may see)
//   hide ID [NOTE...]            takes a result off the boards
//   unhide ID [NOTE...]          puts a result (e.g. a flagged one) on the boards
//   ban UID [NOTE...]            keeps a machine's results off the boards
//   unban UID [NOTE...]
//   list-bans
//   actions [COUNT] [--action A] [--actor NAME] [--target T]
//                                the moderation record, newest first
//   user add|passwd|remove|list  the console's accounts (user_command.h)
//   backup FILE                  a copy of a SQLite database (online backup)
//   export FILE                  every record, in the format of export_format.h
//   import FILE                  an export into an empty database
//   help
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace hs::server {

class ScoreStore;

// `args` are the words after "admin". Returns the exit status: 0 done, 1 the
// result or ban does not exist or the database failed, 2 a usage error.
// The actor recorded with each change is $SUDO_USER, else $USER, else "admin".
int RunAdminCommand(const std::vector<std::string>& args, ScoreStore& store, std::ostream& out,
                    std::ostream& err);

// The commands and their arguments, a line each, indented by two spaces
// (admin help, and hscore-server --help).
const char* AdminCommandList();

}  // namespace hs::server
