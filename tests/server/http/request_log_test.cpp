/*
 * Checks the one-line text made for each HTTP exchange and the log that writes such lines to a
 * stream. Most tests pass a fixed record and a fixed Unix time to FormatRequestLine, so the
 * expected line can be given word for word. The last one drives RequestLog from several threads
 * and reads the stream back once they have ended.
 */
#include "server/app/request_log.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace hs::server {
namespace {

// Each field gets a value of its own, so two fields swapped in the line would show; tests vary the
// path or overwrite single fields.
HttpExchangeRecord Record(std::string path) {
    HttpExchangeRecord record;
    record.clientAddress = "127.0.0.1";
    record.method = "POST";
    record.path = std::move(path);
    record.status = 403;
    record.route = "post";
    record.note = "digest_mismatch";
    record.requestBytes = 1234;
    record.responseBytes = 2048;
    record.seconds = std::chrono::duration<double>(0.0125);
    return record;
}

TEST(RequestLog, OneLineOfWords) {
    EXPECT_EQ(FormatRequestLine(Record("/highscores/star-miner/post"), 1798711953),
              "2026-12-31T10:12:33Z 127.0.0.1 POST /highscores/star-miner/post 403 post in=1234 out=2048 "
              "0.0125s digest_mismatch");
}

// The cause of a failure ends the line, quoted, its first line only.
TEST(RequestLog, TheCauseEndsTheLineQuoted) {
    HttpExchangeRecord record = Record("/highscores/star-miner/post");
    record.status = 503;
    record.note = "database_error";
    // The cause keeps its spaces because it stands in quotes, but its own quotes become \x22, and
    // the DETAIL part after the line break is dropped.
    record.cause = "SQLite: attempt to write a \"readonly\" database\nDETAIL: Key (digest)=(ABC)";
    EXPECT_EQ(FormatRequestLine(record, 1798711953),
              "2026-12-31T10:12:33Z 127.0.0.1 POST /highscores/star-miner/post 503 post in=1234 out=2048 "
              "0.0125s database_error cause=\"SQLite: attempt to write a \\x22readonly\\x22 database\"");
}

// What a client sends cannot start a line of its own or pass for another
// word of it.
TEST(RequestLog, ClientTextsStayOneWord) {
    const std::string line = FormatRequestLine(Record("/a\r\n2026-12-31T00:00:00Z 10.0.0.1 GET / 200 \"x\"\\"), 0);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_NE(line.find(" /a\\x0D\\x0A2026-12-31T00:00:00Z\\x2010.0.0.1\\x20GET\\x20/\\x20200\\x20\\x22x\\x22\\x5C 403 "),
              std::string::npos)
        << line;
    // A path of 5001 characters is cut, so a client cannot make a line as long as it likes.
    const std::string longLine = FormatRequestLine(Record("/" + std::string(5000, 'a')), 0);
    EXPECT_LT(longLine.size(), 400u);
}

// Lines written from many threads at once come out whole, each once.
TEST(RequestLog, LinesFromManyThreadsStayWhole) {
    std::ostringstream out;
    RequestLog log(out);
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) log.Write(Record("/t" + std::to_string(t) + "/" + std::to_string(i)));
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::istringstream in(out.str());
    std::set<std::string> paths;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string time, client, method, path, status;
        // A torn or mixed line would shift these words, putting something other than POST and 403
        // in their places.
        words >> time >> client >> method >> path >> status;
        EXPECT_EQ(method, "POST") << line;
        EXPECT_EQ(status, "403") << line;
        EXPECT_TRUE(paths.insert(path).second) << "twice: " << line;
    }
    // 8 threads times 2000 lines give 16000 different paths; fewer means lines were lost.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace hs::server
