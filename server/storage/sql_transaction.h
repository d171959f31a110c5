// Runs work in one transaction of a connection: committed when the work
// returns, rolled back when it throws (the exception goes on).
#pragma once

#include "server/storage/sql_connection.h"

namespace hs::server {

template <typename Work>
auto InTransaction(SqlConnection& connection, const char* begin, Work&& work) {
    connection.Execute(begin);
    try {
        auto answer = work();
        connection.Execute("COMMIT");
        return answer;
    } catch (...) {
        try {
            connection.Execute("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

}  // namespace hs::server
