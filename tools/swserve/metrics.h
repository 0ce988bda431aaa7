// Counters for GET /metrics, in Prometheus' text format.
#ifndef SWSERVE_METRICS_H
#define SWSERVE_METRICS_H

#include "worker_pool.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace swserve {

class Metrics {
public:
    void Request(const std::string &endpoint, int status);
    // Why a request failed: "timeout", "crash", "out-of-memory", "not-document", "too-large" ...
    void Failure(const std::string &cause);
    // A conversion that went through, by what it made (ShapeName).
    void Conversion(const std::string &shape, double seconds);
    std::string Render(const PoolCounts &pool, long inFlight);

private:
    static const std::vector<double> &Bounds();
    struct Timing {
        std::vector<unsigned long long> buckets; // one per bound, counting those at or below it
        double sum = 0;
        unsigned long long count = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, unsigned long long> requests_;
    std::map<std::string, unsigned long long> failures_;
    std::map<std::string, Timing> timings_;
};

} // namespace swserve

#endif
