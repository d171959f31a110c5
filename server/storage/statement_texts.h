// The texts of a statement that asks for several things at once (a SELECT
// of each, joined): made once for each number of them, then shared by every
// connection, so that each connection prepares each shape once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace hs::server {

class StatementTexts {
public:
    // `make(count)`: the statement's text for `count` of them.
    explicit StatementTexts(std::function<std::string(std::size_t count)> make);

    // The text for `count`; it stays where it is for the object's life.
    const std::string& Of(std::size_t count);

private:
    std::function<std::string(std::size_t)> make_;
    std::mutex mutex_;
    std::map<std::size_t, std::string> made_;
};

}  // namespace hs::server
