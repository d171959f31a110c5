// The arguments of one command: options ("--name", "--name VALUE" or
// "--name=VALUE") and positional arguments, with "--" ending the options.
// Every mistake is a ToolError with kExitUsage that names the command.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace hs::tool {

class CommandLine {
public:
    // `flags` take no value, `valued` take one. "--help" and "-h" are always
    // known flags.
    CommandLine(const std::string& command, int argc, char** argv, std::set<std::string> flags,
                std::set<std::string> valued);

    bool Has(const std::string& option) const;
    bool WantsHelp() const { return Has("--help"); }
    // The value of an option given with one; empty when absent.
    std::string Value(const std::string& option) const;
    const std::vector<std::string>& Positional() const { return positional_; }

    // Fails unless between `least` and `most` positional arguments were given.
    void ExpectPositional(std::size_t least, std::size_t most) const;

    [[noreturn]] void UsageError(const std::string& message) const;

private:
    std::string command_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> positional_;
};

}  // namespace hs::tool
