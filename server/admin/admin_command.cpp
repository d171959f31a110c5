/*
 * Runs one moderation or maintenance command against the score store and returns an exit status: 0
 * when done, 1 when it failed or found nothing, 2 when it was called wrongly. RunAdminCommand
 * looks the first argument up in a fixed map, binds the remaining arguments, the store and two
 * streams into an Invocation, and hands that to the handler. Listings go to the out stream as
 * tab-separated lines, complaints to the err stream. Handlers let most exceptions from the store
 * pass, as RunAdminCommand turns them into one error line and status 1.
 */
#include "server/admin/admin_command.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include <unistd.h>

#include "server/admin/export_format.h"
#include "server/admin/terminal_text.h"
#include "server/admin/user_command.h"
#include "server/admin/utc_text.h"
#include "server/storage/machine_id.h"
#include "server/storage/score_store.h"

namespace hs::server {

namespace {

// Holds references only, so the argument vector, the store and the streams must outlive the
// handler's call; RunAdminCommand keeps them alive as its own locals and parameters.
struct Invocation {
    const std::vector<std::string>& args;  // after the command's name
    ScoreStore& store;
    std::ostream& out;
    std::ostream& err;
};

// The name recorded with each change. SUDO_USER comes first because under sudo USER usually names
// root, not the person who ran the command. A variable that is set but empty is passed over like
// one that is unset.
std::string Actor() {
    for (const char* name : {"SUDO_USER", "USER"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "admin";
}

// Joins the arguments from index `from` on with single spaces, so a note needs no quotes in the
// shell: {"17", "too", "fast"} from 1 gives "too fast". Without any such argument the note is
// empty.
std::string Note(const std::vector<std::string>& args, std::size_t from) {
    std::string note;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (!note.empty()) note += ' ';
        note += args[i];
    }
    return note;
}

// Accepts decimal digits only, so "-5", "+5" and "5x" are refused, while "007" gives 7. The limit
// of 18 digits keeps the value within a signed 64-bit integer, whose largest value has 19 digits.
// Actions uses it for its count as well.
std::optional<ResultId> ParseId(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    ResultId id = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

// Every stored text and every argument echoed is printed through this:
// what a player sent never reaches the terminal as control characters.
std::string Shown(const std::string& text) { return TerminalText(text); }

// The "-" for an empty list keeps the column visible in tab-separated output.
std::string Reasons(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : ", ") + Shown(reason);
    return text.empty() ? "-" : text;
}

// Returns the status 2 so that a handler can end with "return Usage(...)". The problem is printed
// as it comes, so a caller passes an argument it echoes through Shown first.
int Usage(Invocation& call, const std::string& problem) {
    call.err << "hscore-server admin: " << problem << " (see: hscore-server admin help)\n";
    return 2;
}

// A result's review as the moderator reads it.
const char* ReviewText(ReviewState review) {
    // A result in any other state shows "-", which list-flagged and show print in place of a
    // review.
    switch (review) {
    case ReviewState::Pending: return "awaiting review";
    case ReviewState::Accepted: return "accepted";
    case ReviewState::Rejected: return "rejected";
    default: return "-";
    }
}

int ListFlagged(Invocation& call) {
    // A copy, because the Invocation's arguments are const and "--all" is taken out below.
    std::vector<std::string> args = call.args;
    const bool all = !args.empty() && args[0] == "--all";
    // "--all" counts only as the first word. With it gone, at most a game may be left: "GAME
    // --all" still has two arguments and is refused.
    if (all) args.erase(args.begin());
    if (args.size() > 1) return Usage(call, "list-flagged takes at most --all and a game");
    // An empty text stands for no game named. The second argument is true without "--all", when
    // only results awaiting review are wanted.
    const auto flagged = call.store.ListFlagged(args.empty() ? "" : args[0], !all);
    for (const ResultRecord& r : flagged) {
        call.out << r.id << '\t' << ReviewText(r.review) << '\t' << (r.hidden ? "hidden" : "shown") << '\t'
                 << Shown(r.game) << '\t' << "mode " << r.fields.mode << '\t' << r.fields.points << '\t'
                 << Shown(r.fields.name) << '\t' << Shown(r.uid) << '\t' << UtcText(r.receivedUtc) << '\t'
                 << Reasons(r.reasons) << '\n';
    }
    call.out << flagged.size() << (all ? " flagged\n" : " awaiting review\n");
    return 0;
}

int Show(Invocation& call) {
    if (call.args.size() != 1) return Usage(call, "show takes one result id");
    const auto id = ParseId(call.args[0]);
    if (!id) return Usage(call, "not a result id: " + Shown(call.args[0]));
    const auto r = call.store.ReadResult(*id);
    if (!r) {
        call.err << "hscore-server admin: no result " << *id << '\n';
        return 1;
    }
    const ResultFields& f = r->fields;
    // Each label brings its own line break in front, which lets the optional "again" line below
    // slip in between; the last output statement ends the final line.
    call.out << "id\t" << r->id << "\ngame\t" << Shown(r->game) << "\nuid\t" << Shown(r->uid) << "\nplayer\t"
             << Shown(r->playerId) << "\ngamever\t"
             << Shown(r->gameVer) << "\ngameid\t" << Shown(r->gameId) << "\nreceived\t" << UtcText(r->receivedUtc)
             << "\nverdict\t" << VerdictName(r->verdict) << "\nreasons\t" << Reasons(r->reasons)
             << "\nreview\t" << ReviewText(r->review) << "\nhidden\t" << (r->hidden ? "yes" : "no");
    // Zero means that the result repeats no earlier play, and the line is left out.
    if (r->samePlayOf != 0)
        call.out << "\nagain\tthe same play as result " << r->samePlayOf
                 << " of this machine and name, sent again: decided with it";
    call.out << "\nname\t" << Shown(f.name) << "\npoints\t"
             << f.points << "\nmode\t" << f.mode << "\nptime\t" << f.ptime << "\nmknum\t" << f.mknum
             << "\nkknum\t" << f.kknum << "\nmlen\t" << f.mlen << "\npsp\t" << f.psp << "\nran\t"
             << f.ran << "\nrin\t" << f.rin << "\nrdl\t" << f.rdl << "\nrex\t" << f.rex
             << "\ntstamp\t" << Shown(f.tstamp) << "\npstat\t" << Shown(f.pstat) << "\ntstat\t" << Shown(f.tstat)
             << "\nlstat\t" << Shown(f.lstat) << "\nsstat\t" << Shown(f.sstat) << "\nllstat\t" << Shown(f.llstat)
             << '\n';
    return 0;
}

// A change of one result ("ID [NOTE...]"): `change` makes it (false: no
// such result), `done` is said after.
int ChangeResult(Invocation& call, const char* name, const char* done,
                 bool (ScoreStore::*change)(ResultId, bool, const std::string&, const std::string&), bool how) {
    // Shared by accept, reject, hide and unhide, which differ in the member function, the flag and
    // the words passed in.
    if (call.args.empty()) return Usage(call, std::string(name) + " takes a result id");
    const auto id = ParseId(call.args[0]);
    if (!id) return Usage(call, "not a result id: " + Shown(call.args[0]));
    // `how` is the flag of the chosen member: accept or reject for Review, hide or unhide for
    // SetHidden. The note starts at index 1, after the id.
    if (!(call.store.*change)(*id, how, Actor(), Note(call.args, 1))) {
        call.err << "hscore-server admin: no result " << *id << '\n';
        return 1;
    }
    // `done` must end in a space, as the id follows directly: "hidden: result " and 17 give
    // "hidden: result 17".
    call.out << done << *id << '\n';
    return 0;
}

// Bans or lifts a ban by the same steps; the flag picks the store call and the words. The note is
// whatever follows the UID.
int SetBanned(Invocation& call, bool banned) {
    const char* name = banned ? "ban" : "unban";
    if (call.args.empty()) return Usage(call, std::string(name) + " takes a UID");
    // A ban is of a machine id as the posts carry it: in upper case.
    const std::optional<std::string> normal = NormalMachineId(call.args[0]);
    if (!normal)
        return Usage(call, "not a machine id (a UID is 32 hexadecimal digits): " + Shown(call.args[0]));
    // From here on only the normal form is used, so a ban typed in lower case and an unban typed
    // in upper case mean the same machine.
    const std::string& uid = *normal;
    const bool done = banned ? call.store.Ban(uid, Actor(), Note(call.args, 1))
                             : call.store.Unban(uid, Actor(), Note(call.args, 1));
    if (!done) {
        call.err << "hscore-server admin: " << uid << " is not banned\n";
        return 1;
    }
    call.out << (banned ? "banned: " : "unbanned: ") << uid << '\n';
    return 0;
}

int ListBans(Invocation& call) {
    if (!call.args.empty()) return Usage(call, "list-bans takes no arguments");
    for (const BanRecord& ban : call.store.ListBans()) {
        // Unlike list-flagged, no count line follows: without bans the output is empty.
        call.out << Shown(ban.uid) << '\t' << UtcText(ban.sinceUtc) << '\t' << Shown(ban.actor) << '\t'
                 << Shown(ban.note) << '\n';
    }
    return 0;
}

// The moderation record as the console's audit trail shows it, with the
// same filters.
int Actions(Invocation& call) {
    ModerationQuery query;
    // Holds unless a count is given.
    query.limit = 50;
    bool counted = false;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        const std::string& arg = call.args[i];
        if (arg == "--action" || arg == "--actor" || arg == "--target") {
            // An option as the last word has no value to take, and reading on would pass the end
            // of the arguments.
            if (i + 1 >= call.args.size()) return Usage(call, arg + " takes a value");
            // Stepping `i` here consumes the value, so in "--actor 20" the 20 is a name and not
            // the count.
            const std::string& value = call.args[++i];
            // A repeated --action or --actor replaces the earlier value, while each --target is
            // added to the list. A target that is a machine id is put into its normal form;
            // anything else, such as a result id or a name, goes in as typed.
            if (arg == "--action") query.action = value;
            else if (arg == "--actor") query.actor = value;
            else query.targets.push_back(NormalMachineId(value).value_or(value));
        } else if (!counted) {
            // The first word that is no known option must be the count, so a mistyped option is
            // reported as "not a count".
            const auto count = ParseId(arg);
            if (!count) return Usage(call, "not a count: " + Shown(arg));
            query.limit = *count;
            counted = true;
        } else {
            // Reached by a second bare word once the count is taken.
            return Usage(call, "actions takes a count, --action, --actor and --target");
        }
    }
    for (const ModerationAction& a : call.store.FindModeration(query)) {
        call.out << UtcText(a.atUtc) << '\t' << Shown(a.action) << '\t' << Shown(a.target) << '\t'
                 << Shown(a.actor) << '\t' << Shown(a.note) << '\n';
    }
    return 0;
}

// "12 games, 3 players, ..." of the tables with rows.
std::string Counted(const std::map<std::string, std::int64_t>& counts) {
    // Tables without rows are left out of the list: games 12, players 3 and bans 0 give "15 rows
    // (12 games, 3 players)". With nothing counted the text is just "0 rows".
    std::string text;
    std::int64_t total = 0;
    for (const auto& [table, count] : counts) {
        total += count;
        if (count) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + table;
    }
    return std::to_string(total) + " rows" + (text.empty() ? "" : " (" + text + ")");
}

int Backup(Invocation& call) {
    if (call.args.size() != 1 || call.args[0].empty()) return Usage(call, "backup takes one file");
    // Checked before the copy, so that another engine gets advice instead of a failed call; the
    // status is 2, as for wrong usage.
    if (std::string(call.store.EngineName()) != "sqlite") {
        call.err << "hscore-server admin: backup copies a SQLite database; back up a " << call.store.EngineName()
                 << " database with pg_dump (see the README, \"Backups\")\n";
        return 2;
    }
    // Has no result to check here: the line below is printed unless the call throws.
    call.store.Backup(call.args[0]);
    call.out << "backed up: " << call.args[0] << '\n';
    return 0;
}

// Into FILE.partial, renamed to FILE once complete: a failed export leaves
// no file that looks like one. "-": standard output.
int Export(Invocation& call) {
    if (call.args.size() != 1 || call.args[0].empty()) return Usage(call, "export takes one file (- for standard output)");
    const std::string& file = call.args[0];
    if (file == "-") {
        const auto counts = WriteExport(call.store, call.out);
        // The summary goes to the err stream, since the out stream carries the export itself and
        // an extra line would end up in the data.
        call.err << "exported: " << Counted(counts) << '\n';
        return 0;
    }
    const std::string partial = file + ".partial";
    // Taken by the remove in the handler below, so that a failed removal does not throw and hide
    // the exception that is being passed on.
    std::error_code ignored;
    try {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            call.err << "hscore-server admin: cannot write " << partial << '\n';
            return 1;
        }
        const auto counts = WriteExport(call.store, out);
        // Closed before the check, because closing writes out what is still buffered: a full disk
        // may show only now. Checking first could let an incomplete file be renamed.
        out.close();
        if (!out) throw ExportFormatError("cannot write " + partial);
        // Takes the place of an existing FILE, which until this step still holds its former
        // content.
        std::filesystem::rename(partial, file);
        call.out << "exported: " << Counted(counts) << " to " << file << '\n';
        return 0;
    } catch (...) {
        // Covers a failed export, a failed close and a failed rename alike. The exception then
        // goes on to RunAdminCommand, which prints it.
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

// For "-" the data comes from the process's own standard input, as an Invocation has no input
// stream. The summary can go to the out stream here, because an import writes no data there.
int Import(Invocation& call) {
    if (call.args.size() != 1 || call.args[0].empty()) return Usage(call, "import takes one file (- for standard input)");
    const std::string& file = call.args[0];
    std::map<std::string, std::int64_t> counts;
    if (file == "-") {
        counts = ReadExport(call.store, std::cin, "standard input");
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            call.err << "hscore-server admin: cannot read " << file << '\n';
            return 1;
        }
        counts = ReadExport(call.store, in, file);
    }
    call.out << "imported: " << Counted(counts) << '\n';
    return 0;
}

// Passes on whether standard input is a terminal, since a password is asked for twice there but
// simply read from a pipe or file. The exit status is that of RunUserCommand.
int User(Invocation& call) {
    return RunUserCommand(call.args, call.store, std::cin, isatty(STDIN_FILENO) == 1, call.out, call.err, Actor());
}

// Also called when no command is given, with the err stream in the place of `out`.
int Help(Invocation& call) {
    call.out << "hscore-server admin COMMAND, against the database of the configuration:\n"
             << AdminCommandList();
    return 0;
}

}  // namespace

// The text is separate from the command map in RunAdminCommand, so a command added, renamed or
// removed there must be changed here too. It is a string literal: the pointer stays valid for the
// whole run and is not to be freed.
const char* AdminCommandList() {
    return "  list-flagged [--all] [GAME]  results awaiting review with their reasons\n"
           "                          (--all: every flagged result, reviewed or not)\n"
           "  show ID                 one result with every field\n"
           "  accept ID [NOTE...]     a result awaiting review goes on the boards\n"
           "  reject ID [NOTE...]     a result awaiting review stays off them (the note is\n"
           "                          its reason, which the player may see)\n"
           "  hide ID [NOTE...]       takes a result off the boards\n"
           "  unhide ID [NOTE...]     puts a result on the boards (a flagged one too)\n"
           "  ban UID [NOTE...]       keeps a machine's results off the boards\n"
           "  unban UID [NOTE...]\n"
           "  list-bans\n"
           "  actions [COUNT] [--action ACTION] [--actor NAME] [--target ID|UID|NAME]\n"
           "                          the moderation record, newest first (the console's\n"
           "                          audit trail)\n"
           "  backup FILE             a copy of the SQLite database, made while the server runs\n"
           "  export FILE             every record of the database into FILE (- standard output)\n"
           "  import FILE             an export into a new, empty database (- standard input)\n"
           "  user add NAME --role moderator|admin\n"
           "                          an account of the moderators' console; its password\n"
           "                          from standard input (asked twice on a terminal)\n"
           "  user passwd NAME        a new password (from standard input); ends its sessions\n"
           "  user remove NAME        removes the account and ends its sessions\n"
           "  user list               the accounts and their roles\n"
           "  help                    this list\n";
}

int RunAdminCommand(const std::vector<std::string>& args, ScoreStore& store, std::ostream& out,
                    std::ostream& err) {
    using Handler = std::function<int(Invocation&)>;
    // Built on the first call and reused after that. The handlers keep no state of their own; what
    // they need comes with the Invocation.
    static const std::map<std::string, Handler> commands{
        {"list-flagged", ListFlagged},
        {"show", Show},
        {"accept", [](Invocation& c) {
             // Accept and reject are one store call, Review, told apart by the last argument.
             return ChangeResult(c, "accept", "accepted, on the boards: result ", &ScoreStore::Review, true);
         }},
        {"reject", [](Invocation& c) {
             return ChangeResult(c, "reject", "rejected, off the boards: result ", &ScoreStore::Review, false);
         }},
        {"hide", [](Invocation& c) { return ChangeResult(c, "hide", "hidden: result ", &ScoreStore::SetHidden, true); }},
        {"unhide", [](Invocation& c) { return ChangeResult(c, "unhide", "shown: result ", &ScoreStore::SetHidden, false); }},
        {"ban", [](Invocation& c) { return SetBanned(c, true); }},
        {"unban", [](Invocation& c) { return SetBanned(c, false); }},
        {"list-bans", ListBans},
        {"actions", Actions},
        {"backup", Backup},
        {"export", Export},
        {"import", Import},
        {"user", User},
        {"help", Help},
    };
    if (args.empty()) {
        // Both streams are the err stream: without a command the list is a complaint, and a script
        // reading standard output gets nothing.
        Invocation call{args, store, err, err};
        Help(call);
        return 2;
    }
    const auto command = commands.find(args[0]);
    // There is a first argument to skip, as the empty case has returned above. The vector is named
    // because the Invocation only refers to it.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    Invocation call{rest, store, out, err};
    if (command == commands.end()) return Usage(call, "unknown command " + Shown(args[0]));
    try {
        return command->second(call);
    } catch (const std::exception& e) {
        // The message may quote stored or imported text, so it is printed through Shown as well.
        err << "hscore-server admin: " << Shown(e.what()) << '\n';
        return 1;
    }
}

}  // namespace hs::server
