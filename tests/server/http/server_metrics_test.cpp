/*
 * Checks the Prometheus text that ServerMetrics renders from its counters. The test feeds known
 * counts and times through the Count methods, renders once and looks for whole lines in the
 * result. Totals add up over calls, so each expected number follows from the calls before the
 * render.
 */
#include "server/app/server_metrics.h"

#include <gtest/gtest.h>

namespace hs::server {
namespace {

// The added line break fixes the end of the value: a search for a count of 1 does not accept 13.
bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

TEST(ServerMetrics, PrometheusText) {
    ServerMetrics metrics;
    // Without build details the metric is left out altogether, not shown with empty labels.
    EXPECT_EQ(metrics.Render().find("hscore_build_info"), std::string::npos) << "no build told yet";
    metrics.SetBuildInfo("1.2.3", "sqlite");
    metrics.CountRequest("post", 200, std::chrono::duration<double>(0.002));
    metrics.CountRequest("post", 200, std::chrono::duration<double>(0.02));
    metrics.CountRequest("list", 404, std::chrono::duration<double>(5.0));
    metrics.CountVerdict("flagged", "build");
    metrics.CountVerdict("flagged", "build");
    // Holds the three characters that a Prometheus label value has to escape: a quote, a backslash
    // and a line break.
    metrics.CountRefusedPacket("a\"b\\c\nd");
    metrics.CountDatabaseError();
    metrics.CountCommit(1);
    metrics.CountCommit(12);
    // The times are binary fractions, so two calls add up exactly to 1, 0.5 and 0.25 and print
    // without rounding digits.
    metrics.CountWriterTime(0.5, 0.25, 0.125);
    metrics.CountWriterTime(0.5, 0.25, 0.125);
    const std::string text = metrics.Render();
    EXPECT_TRUE(Has(text, "hscore_build_info{version=\"1.2.3\",engine=\"sqlite\"} 1")) << text;
    EXPECT_TRUE(Has(text, "hscore_http_requests_total{route=\"post\",status=\"200\"} 2"));
    EXPECT_TRUE(Has(text, "hscore_http_requests_total{route=\"list\",status=\"404\"} 1"));
    // Buckets count every request at or below their bound.
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_bucket{le=\"0.001\"} 0"));
    // Of 0.002, 0.02 and 5 seconds, only the first is within 0.0025; 0.025 takes in two, and the
    // third shows up only in +Inf.
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_bucket{le=\"0.0025\"} 1"));
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_bucket{le=\"0.025\"} 2"));
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_bucket{le=\"2.5\"} 2"));
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_bucket{le=\"+Inf\"} 3"));
    EXPECT_TRUE(Has(text, "hscore_http_request_duration_seconds_count 3"));
    EXPECT_TRUE(Has(text, "hscore_verdicts_total{verdict=\"flagged\",reason=\"build\"} 2"));
    EXPECT_TRUE(Has(text, "hscore_packets_refused_total{error=\"a\\\"b\\\\c\\nd\"} 1"));
    EXPECT_TRUE(Has(text, "hscore_database_errors_total 1"));
    EXPECT_TRUE(Has(text, "hscore_store_commits_total 2"));
    // Commits and posts are counted apart: batches of 1 and 12 make 2 commits and 13 posts.
    EXPECT_TRUE(Has(text, "hscore_store_committed_posts_total 13"));
    EXPECT_TRUE(Has(text, "hscore_store_writer_seconds_total{part=\"statements\"} 1"));
    EXPECT_TRUE(Has(text, "hscore_store_writer_seconds_total{part=\"commit\"} 0.5"));
    EXPECT_TRUE(Has(text, "hscore_store_writer_seconds_total{part=\"boards\"} 0.25"));
    EXPECT_TRUE(Has(text, "# TYPE hscore_http_request_duration_seconds histogram"));
}

}  // namespace
}  // namespace hs::server
