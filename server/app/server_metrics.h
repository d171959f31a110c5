// The server's counters in the Prometheus text format (GET /metrics):
//   hscore_build_info{version,engine}         1: the running build and its database engine
//   hscore_http_requests_total{route,status}
//   hscore_http_request_duration_seconds (histogram, every request)
//   hscore_verdicts_total{verdict,reason}     one per weighed score and reason
//                                             ("none" for an accepted score)
//   hscore_packets_refused_total{error}       posts answered with an error
//   hscore_database_errors_total
//   hscore_store_commits_total                durable commits of posts
//   hscore_store_committed_posts_total        posts in them (÷ commits: posts per commit)
//   hscore_store_writer_seconds_total{part}   the writer's time for them: "statements",
//                                             "commit", "boards" (÷ commits: a batch's)
// Thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace hs::server {

class ServerMetrics {
public:
    // The labels of hscore_build_info; until set, the metric is left out.
    void SetBuildInfo(const std::string& version, const std::string& engine);
    void CountRequest(const std::string& route, unsigned status, std::chrono::duration<double> seconds);
    void CountVerdict(const std::string& verdict, const std::string& reason);
    void CountRefusedPacket(const std::string& error);
    void CountDatabaseError();
    void CountCommit(std::size_t posts);
    void CountWriterTime(double statements, double commit, double boards);

    std::string Render() const;

private:
    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
    mutable std::mutex mutex_;
    std::string version_, engine_;
    std::map<std::pair<std::string, unsigned>, std::uint64_t> requests_;
    std::array<std::uint64_t, kBuckets.size()> bucketCounts_{};
    std::uint64_t durationCount_ = 0;
    double durationSum_ = 0;
    std::map<std::pair<std::string, std::string>, std::uint64_t> verdicts_;
    std::map<std::string, std::uint64_t> refused_;
    std::uint64_t databaseErrors_ = 0;
    std::uint64_t commits_ = 0;
    std::uint64_t committedPosts_ = 0;
    std::array<double, 3> writerSeconds_{};  // statements, commit, boards
};

}  // namespace hs::server
