/*
 * Counts what the server does and writes the totals as Prometheus text. The Count methods may be
 * called from any thread in any order, and each takes the one mutex, adds to its counters and
 * returns. Render takes the same mutex for its whole run, so a scrape shows one consistent state
 * and counting waits until the text is built. Nothing is reset by a scrape: the totals only grow
 * while the object lives.
 */
#include "server/app/server_metrics.h"

#include <sstream>

namespace hs::server {

namespace {

// A label value in the exposition format: backslash, quote and newline escaped.
std::string Label(const std::string& value) {
    // Backslash and quote get a backslash in front and are then copied themselves, while a newline
    // is replaced by the two characters \n, hence the continue. For example, a"b becomes a\"b. An
    // unescaped quote or newline would end the value or the line early and spoil the exposition.
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

void ServerMetrics::SetBuildInfo(const std::string& version, const std::string& engine) {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
    engine_ = engine;
}

void ServerMetrics::CountRequest(const std::string& route, unsigned status,
                                 std::chrono::duration<double> seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map creates a missing pair at zero, so a series appears in the output only after its
    // first request.
    ++requests_[{route, status}];
    // Buckets are cumulative, as the histogram format wants: a request counts in every bucket
    // whose bound it does not exceed. One of 0.003 s raises the nine buckets from 0.005 to 2.5;
    // one of 3 s raises none and shows only in durationCount_.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds.count() <= kBuckets[i]) ++bucketCounts_[i];
    ++durationCount_;
    durationSum_ += seconds.count();
}

void ServerMetrics::CountVerdict(const std::string& verdict, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++verdicts_[{verdict, reason}];
}

void ServerMetrics::CountRefusedPacket(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++refused_[error];
}

void ServerMetrics::CountDatabaseError() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++databaseErrors_;
}

void ServerMetrics::CountCommit(std::size_t posts) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++commits_;
    committedPosts_ += posts;
}

void ServerMetrics::CountWriterTime(double statements, double commit, double boards) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The indexes must keep the order of the parts array in Render, which gives these sums their
    // labels.
    writerSeconds_[0] += statements;
    writerSeconds_[1] += commit;
    writerSeconds_[2] += boards;
}

std::string ServerMetrics::Render() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ostringstream out;
    // An empty version means SetBuildInfo has not supplied one, and the metric is left out
    // together with its HELP and TYPE lines.
    if (!version_.empty()) {
        out << "# HELP hscore_build_info The running build: its version and its database engine.\n"
            << "# TYPE hscore_build_info gauge\n"
            << "hscore_build_info{version=\"" << Label(version_) << "\",engine=\"" << Label(engine_) << "\"} 1\n";
    }
    out << "# HELP hscore_http_requests_total HTTP requests answered, by route and status.\n"
        << "# TYPE hscore_http_requests_total counter\n";
    for (const auto& [key, count] : requests_)
        out << "hscore_http_requests_total{route=\"" << Label(key.first) << "\",status=\"" << key.second
            << "\"} " << count << "\n";
    out << "# HELP hscore_http_request_duration_seconds Time from a request's header to its answer.\n"
        << "# TYPE hscore_http_request_duration_seconds histogram\n";
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        out << "hscore_http_request_duration_seconds_bucket{le=\"" << kBuckets[i] << "\"} " << bucketCounts_[i]
            << "\n";
    // The +Inf bucket must equal the count of all requests, so both lines print durationCount_,
    // read under the same lock.
    out << "hscore_http_request_duration_seconds_bucket{le=\"+Inf\"} " << durationCount_ << "\n"
        << "hscore_http_request_duration_seconds_sum " << durationSum_ << "\n"
        << "hscore_http_request_duration_seconds_count " << durationCount_ << "\n";
    out << "# HELP hscore_verdicts_total Weighed scores, by verdict and the rule of each reason.\n"
        << "# TYPE hscore_verdicts_total counter\n";
    for (const auto& [key, count] : verdicts_)
        out << "hscore_verdicts_total{verdict=\"" << Label(key.first) << "\",reason=\"" << Label(key.second)
            << "\"} " << count << "\n";
    out << "# HELP hscore_packets_refused_total Posts refused before anything was stored, by error.\n"
        << "# TYPE hscore_packets_refused_total counter\n";
    for (const auto& [error, count] : refused_)
        out << "hscore_packets_refused_total{error=\"" << Label(error) << "\"} " << count << "\n";
    out << "# HELP hscore_database_errors_total Database calls that failed.\n"
        << "# TYPE hscore_database_errors_total counter\n"
        << "hscore_database_errors_total " << databaseErrors_ << "\n";
    out << "# HELP hscore_store_commits_total Durable commits of posts (several posts each under load).\n"
        << "# TYPE hscore_store_commits_total counter\n"
        << "hscore_store_commits_total " << commits_ << "\n"
        << "# HELP hscore_store_committed_posts_total Posts in the durable commits.\n"
        << "# TYPE hscore_store_committed_posts_total counter\n"
        << "hscore_store_committed_posts_total " << committedPosts_ << "\n";
    out << "# HELP hscore_store_writer_seconds_total The writers' time for the commits of posts, by part"
           " (summed over the writer connections, which write at once).\n"
        << "# TYPE hscore_store_writer_seconds_total counter\n";
    // One label per element of writerSeconds_, in the same order; a part added to one needs its
    // counterpart in the other.
    const char* parts[] = {"statements", "commit", "boards"};
    for (std::size_t i = 0; i < writerSeconds_.size(); ++i)
        out << "hscore_store_writer_seconds_total{part=\"" << parts[i] << "\"} " << writerSeconds_[i] << "\n";
    return out.str();
}

}  // namespace hs::server
