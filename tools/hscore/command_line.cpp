#include "tools/hscore/command_line.h"

#include "tools/hscore/tool_error.h"

namespace hs::tool {

CommandLine::CommandLine(const std::string& command, int argc, char** argv,
                         std::set<std::string> flags, std::set<std::string> valued)
    : command_(command) {
    flags.insert("--help");
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        std::string value;
        bool hasValue = false;
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        if (flags.count(arg)) {
            if (hasValue) UsageError("option " + arg + " takes no value");
            options_[arg] = "";
        } else if (valued.count(arg)) {
            if (!hasValue) {
                if (i + 1 >= argc) UsageError("option " + arg + " needs a value");
                value = argv[++i];
            }
            options_[arg] = value;
        } else {
            UsageError("unknown option " + arg);
        }
    }
}

bool CommandLine::Has(const std::string& option) const { return options_.count(option) != 0; }

std::string CommandLine::Value(const std::string& option) const {
    auto it = options_.find(option);
    return it == options_.end() ? std::string() : it->second;
}

void CommandLine::ExpectPositional(std::size_t least, std::size_t most) const {
    if (positional_.size() < least)
        UsageError(least == 1 && most == 1 ? "needs one FILE" : "needs a FILE");
    if (positional_.size() > most) UsageError("too many arguments (" + positional_[most] + ")");
}

void CommandLine::UsageError(const std::string& message) const {
    throw ToolError(kExitUsage, command_ + ": " + message + " (see hscore " + command_ + " --help)");
}

}  // namespace hs::tool
