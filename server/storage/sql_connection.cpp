/*
 * Supplies the defaults that engines share: reading a column's text as a number, and streaming an
 * answer by handing over the rows of Query one at a time.
 */
#include "server/storage/sql_connection.h"

#include <charconv>

namespace hs::server {

std::int64_t SqlFields::Int(std::size_t column) const {
    const std::string_view text = Text(column);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range: "12x" gives 0 although from_chars read 12, and so
    // does a value beyond 64 bits.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

namespace {

// A row of Query's answer as streamed fields.
class RowFields final : public SqlFields {
public:
    explicit RowFields(const SqlRow& row) : row_(row) {}
    std::string_view Text(std::size_t column) const override {
        return column < row_.size() && row_[column] ? std::string_view(*row_[column]) : std::string_view();
    }

private:
    // Borrowed, not copied: the row must outlive this object and the views it gives.
    const SqlRow& row_;
};

}  // namespace

void SqlConnection::Stream(const std::string& sql, const std::vector<SqlValue>& params,
                           const std::function<void(const SqlFields&)>& row) {
    // Without an override the whole answer is in memory before the first row is given.
    for (const SqlRow& read : Query(sql, params)) row(RowFields(read));
}

}  // namespace hs::server
