// The progress bar of a batch on standard error: documents and bytes done,
// the rate and the time left, redrawn at most ten times a second.
#ifndef SWCONV_PROGRESS_BAR_H
#define SWCONV_PROGRESS_BAR_H

#include <swhost/batch.h>

#include <chrono>
#include <string>

namespace swconv {

class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    void Update(const swhost::BatchProgress &progress);
    // A line of its own above the bar (a failed document).
    void Print(const std::string &line);
    void Finish();

private:
    void Draw();

    bool shown_;
    bool drawn_ = false;
    swhost::BatchProgress last_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

std::string FormatBytes(uint64_t bytes);

} // namespace swconv

#endif
