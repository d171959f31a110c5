/*
 * Carries out one account command against the store and turns its outcome into an exit status. The
 * arguments and the account's name are checked first, then whether the account exists, and only
 * then is a password read, so nobody types one for a command that cannot succeed. ReadPassword
 * reports its own errors and returns an empty string, which the callers turn into status 2. The
 * store receives the password's hash, not the password.
 */
#include "server/admin/user_command.h"

#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <iostream>

#include "server/admin/terminal_text.h"
#include "server/console/account_name.h"
#include "server/console/password_hash.h"
#include "server/storage/score_store.h"

namespace hs::server {

namespace {

// Returns the status 2 itself, so that a caller can report and leave in one statement.
int Usage(std::ostream& err, const std::string& problem) {
    err << "hscore-server admin user: " << problem
        << " (user add NAME --role moderator|admin, user passwd NAME, user remove NAME, user list)\n";
    return 2;
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Standard input's echo off while a password is typed.
class NoEcho {
public:
    // on_ is true only when tcgetattr has filled saved_, so the destructor does not put back
    // settings that were never read.
    explicit NoEcho(bool terminal) : on_(terminal && tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!on_) return;
        termios quiet = saved_;
        // Only the echo is cleared. Line editing stays as it was, so backspace still works while
        // the password is typed.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH also drops input not yet read, so keys typed before the prompt do not become
        // part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho() {
        if (on_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool on_;
};

// The new password of an account, or empty after saying why there is none.
std::string ReadPassword(std::istream& in, bool terminal, std::ostream& err, const std::string& name) {
    std::string password;
    if (terminal) {
        std::string again;
        {
            // The inner block ends before the two entries are compared, so the echo is back, by
            // the destructor, before any error is printed or the function returns.
            NoEcho quiet(true);
            err << "password for " << name << ": " << std::flush;
            std::getline(in, password);
            err << "\nthe same again: " << std::flush;
            std::getline(in, again);
            // The Enter key is not echoed either, so the line breaks after both entries are
            // written by hand.
            err << '\n';
        }
        // If the input ends at both prompts, the two strings are empty and equal; the result is
        // then empty too, and the caller stops.
        if (password != again) {
            err << "hscore-server admin user: the two passwords differ\n";
            return "";
        }
    } else if (!std::getline(in, password)) {
        err << "hscore-server admin user: no password on standard input (one line)\n";
        return "";
    }
    // getline removes only the '\n', so a line piped in with Windows line ends would otherwise
    // keep its '\r' in the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (const std::string problem = PasswordProblem(password); !problem.empty()) {
        err << "hscore-server admin user: " << problem << '\n';
        return "";
    }
    return password;
}

}  // namespace

int RunUserCommand(const std::vector<std::string>& args, ScoreStore& store, std::istream& in, bool terminal,
                   std::ostream& out, std::ostream& err, const std::string& actor) {
    if (args.empty()) return Usage(err, "a command is missing");
    const std::string& command = args[0];
    // Handled before the checks below because it is the one command without an account's name.
    if (command == "list") {
        if (args.size() != 1) return Usage(err, "list takes no arguments");
        for (const ConsoleUser& user : store.ListConsoleUsers())
            out << TerminalText(user.name) << '\t' << ConsoleRoleName(user.role) << '\n';
        return 0;
    }
    if (args.size() < 2) return Usage(err, command + " takes an account's name");
    const std::string& name = args[1];
    // Applies to every command that follows. The later messages print the name without
    // TerminalText and rely on this check.
    if (const std::string problem = AccountNameProblem(name); !problem.empty())
        return Usage(err, problem + ": " + TerminalText(name));
    if (command == "add") {
        if (args.size() != 4 || args[2] != "--role") return Usage(err, "add takes NAME --role moderator|admin");
        const std::optional<ConsoleRole> role = ConsoleRoleFromName(args[3]);
        if (!role) return Usage(err, "the role is moderator or admin, not " + TerminalText(args[3]));
        // Asked early to spare the user a password typed in vain. It does not settle the matter:
        // another process may add the name meanwhile, so the result of AddConsoleUser is checked
        // as well.
        if (store.FindConsoleUser(name)) {
            err << "hscore-server admin user: there is an account " << name << " already\n";
            return 1;
        }
        const std::string password = ReadPassword(in, terminal, err, name);
        if (password.empty()) return 2;
        if (!store.AddConsoleUser(ConsoleUser{0, name, *role, HashPassword(password), Now(), Now()}, actor)) {
            err << "hscore-server admin user: there is an account " << name << " already\n";
            return 1;
        }
        out << "added: " << name << " (" << ConsoleRoleName(*role) << ")\n";
        return 0;
    }
    if (command == "passwd" || command == "remove") {
        if (args.size() != 2) return Usage(err, command + " takes one account's name");
        // As with add, this check only comes early; the account can vanish before the change, so
        // both store calls below report that again.
        if (!store.FindConsoleUser(name)) {
            err << "hscore-server admin user: no account " << name << '\n';
            return 1;
        }
        if (command == "remove") {
            if (!store.RemoveConsoleUser(name, actor)) {
                err << "hscore-server admin user: no account " << name << '\n';
                return 1;
            }
            out << "removed: " << name << " (its sessions ended)\n";
            return 0;
        }
        const std::string password = ReadPassword(in, terminal, err, name);
        if (password.empty()) return 2;
        if (!store.SetConsolePassword(name, HashPassword(password), Now(), actor)) {
            err << "hscore-server admin user: no account " << name << '\n';
            return 1;
        }
        out << "new password: " << name << " (its sessions ended)\n";
        return 0;
    }
    return Usage(err, "unknown command " + TerminalText(command));
}

}  // namespace hs::server
