// One connection to a SQL database, as the store uses it: parameterised
// statements with $1..$n placeholders, answers as rows of texts (NULL as
// none). Used by one thread at a time; failures throw StoreError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::server {

struct SqlValue {
    enum class Kind { Null, Int, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    std::string text;

    static SqlValue Int(std::int64_t v) { SqlValue s; s.kind = Kind::Int; s.integer = v; return s; }
    static SqlValue Text(std::string v) { SqlValue s; s.kind = Kind::Text; s.text = std::move(v); return s; }
};

using SqlRow = std::vector<std::optional<std::string>>;

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // One statement with its parameters; the rows it answers.
    virtual std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& params = {}) = 0;
    // Statements without parameters, separated by semicolons.
    virtual void Execute(const std::string& script) = 0;
};

}  // namespace hs::server
