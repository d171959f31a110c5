// One connection to a SQL database, as the store uses it: parameterised
// statements with $1..$n placeholders, answers as rows of texts (NULL as
// none). Used by one thread at a time; failures throw StoreError.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// One row of a streamed answer: its columns read in place, valid only while
// the row is given (NULL reads as an empty text and 0).
class SqlFields {
public:
    virtual ~SqlFields() = default;
    virtual std::string_view Text(std::size_t column) const = 0;
    // A column of digits; anything else reads as 0.
    virtual std::int64_t Int(std::size_t column) const;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // One statement with its parameters; the rows it answers.
    virtual std::vector<SqlRow> Query(const std::string& sql,
                                      const std::vector<SqlValue>& params = {}) = 0;
    // The same, each row given to `row` as it is read, without a copy (for
    // the reads of a whole table). `row` runs no statement of its own on the
    // connection; what it throws ends the statement and goes to the caller.
    // By default, the rows of Query.
    virtual void Stream(const std::string& sql, const std::vector<SqlValue>& params,
                        const std::function<void(const SqlFields&)>& row);
    // Statements without parameters, separated by semicolons.
    virtual void Execute(const std::string& script) = 0;
};

}  // namespace hs::server
