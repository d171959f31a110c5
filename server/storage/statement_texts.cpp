/*
 * Fills a cache of statement texts by count, on demand, under one mutex.
 */
#include "server/storage/statement_texts.h"

#include <utility>

namespace hs::server {

StatementTexts::StatementTexts(std::function<std::string(std::size_t count)> make) : make_(std::move(make)) {}

const std::string& StatementTexts::Of(std::size_t count) {
    // Held while make_ runs too, so make_ must not call Of on this object.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = made_.find(count);
    if (found != made_.end()) return found->second;
    return made_.emplace(count, make_(count)).first->second;  // a map's element stays where it is
}

}  // namespace hs::server
