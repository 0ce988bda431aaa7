/*
 * Keeps counts of requests, failures and conversion times in memory and writes them out as one
 * page of text. The recording methods add to maps keyed by label value and Render walks those
 * maps, with one mutex over all of them, so several threads may record while another asks for the
 * page. Nothing is reset: the numbers grow for as long as the object lives.
 */
#include "metrics.h"

#include <cstdio>

namespace swserve {

// Upper limits in seconds, ascending. Conversion and Render match buckets to limits by position,
// so both must use this one list.
const std::vector<double> &Metrics::Bounds() {
    static const std::vector<double> bounds = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60};
    return bounds;
}

void Metrics::Request(const std::string &endpoint, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{endpoint, status}];
}

void Metrics::Failure(const std::string &cause) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++failures_[cause];
}

void Metrics::Conversion(const std::string &shape, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    Timing &timing = timings_[shape];
    // The first conversion of a shape finds a new entry without buckets; the loop below indexes
    // them, so they are made here.
    if (timing.buckets.empty())
        timing.buckets.assign(Bounds().size(), 0);
    // Buckets are cumulative: 0.3 s leaves the six up to 0.25 alone and adds one to each of the
    // seven from 0.5 to 60. A time above 60 s shows only in the sum and the count.
    for (size_t i = 0; i < Bounds().size(); ++i)
        timing.buckets[i] += seconds <= Bounds()[i];
    timing.sum += seconds;
    ++timing.count;
}

namespace {

std::string Number(double value) {
    char text[32];
    // %g drops trailing zeros, so a bound reads 0.5 where std::to_string would give 0.500000.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

std::string Metrics::Render(const PoolCounts &pool, long inFlight) {
    // Held for the whole page, so that the buckets, sum and count of a shape agree.
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    text += "# HELP swserve_requests_total Requests answered, by endpoint and status.\n"
            "# TYPE swserve_requests_total counter\n";
    for (const auto &[key, count] : requests_)
        text += "swserve_requests_total{endpoint=\"" + key.first + "\",code=\"" + std::to_string(key.second) + "\"} " +
                std::to_string(count) + "\n";
    text += "# HELP swserve_failures_total Requests that failed, by cause.\n"
            "# TYPE swserve_failures_total counter\n";
    for (const auto &[cause, count] : failures_)
        text += "swserve_failures_total{cause=\"" + cause + "\"} " + std::to_string(count) + "\n";
    text += "# HELP swserve_conversion_seconds Time of the conversions that went through, by output.\n"
            "# TYPE swserve_conversion_seconds histogram\n";
    for (const auto &[shape, timing] : timings_) {
        const std::string label = "format=\"" + shape + "\"";
        for (size_t i = 0; i < Bounds().size(); ++i)
            text += "swserve_conversion_seconds_bucket{" + label + ",le=\"" + Number(Bounds()[i]) + "\"} " +
                    std::to_string(timing.buckets[i]) + "\n";
        // The +Inf bucket takes in every conversion, so it is the count itself and needs no slot
        // in buckets.
        text += "swserve_conversion_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(timing.count) + "\n";
        text += "swserve_conversion_seconds_sum{" + label + "} " + Number(timing.sum) + "\n";
        text += "swserve_conversion_seconds_count{" + label + "} " + std::to_string(timing.count) + "\n";
    }
    text += "# HELP swserve_workers Worker processes, by state.\n# TYPE swserve_workers gauge\n";
    text += "swserve_workers{state=\"busy\"} " + std::to_string(pool.busy) + "\n";
    text += "swserve_workers{state=\"idle\"} " + std::to_string(pool.live - pool.busy) + "\n";
    text += "# HELP swserve_worker_restarts_total Workers ended and replaced.\n# TYPE swserve_worker_restarts_total counter\n";
    text += "swserve_worker_restarts_total " + std::to_string(pool.restarts) + "\n";
    text += "# HELP swserve_requests_in_flight Requests being answered.\n# TYPE swserve_requests_in_flight gauge\n";
    text += "swserve_requests_in_flight " + std::to_string(inFlight) + "\n";
    return text;
}

} // namespace swserve
