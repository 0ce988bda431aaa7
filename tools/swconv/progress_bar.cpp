/*
 * Keeps one progress line on standard error and lets messages pass without garbling it. Update
 * stores the latest figures and redraws at intervals; Print erases the bar, writes its line and
 * redraws from the stored figures; Finish erases it. drawn_ tells whether a bar is on the row, so
 * nothing is erased when none is.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace swconv {

std::string FormatBytes(uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

void ProgressBar::Update(const swhost::BatchProgress &progress) {
    last_ = progress;
    if (!shown_)
        return;
    auto now = std::chrono::steady_clock::now();
    // The first draw and the final state skip the 100 ms limit, so the bar can reach its end.
    if (drawn_ && progress.documentsDone < progress.documentsTotal && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    Draw();
}

void ProgressBar::Draw() {
    const swhost::BatchProgress &p = last_;
    const int width = 24;
    // Bytes measure progress better than documents of unequal size; documents stand in when no
    // bytes are expected. 512 of 2048 bytes is 0.25: 6 of 24 cells.
    double done = p.bytesTotal > 0 ? static_cast<double>(p.bytesDone) / p.bytesTotal
                  : p.documentsTotal > 0 ? static_cast<double>(p.documentsDone) / p.documentsTotal
                                         : 1.0;
    if (done > 1)
        done = 1;
    std::string bar(static_cast<size_t>(done * width), '#');
    bar.resize(width, '.');
    double rate = p.seconds > 0 ? p.documentsDone / p.seconds : 0;
    // Assumes a steady pace: 0.25 done after 30 s leaves 30 * 0.75 / 0.25 = 90 s, shown as 1:30.
    double left = done > 0 ? p.seconds * (1 - done) / done : 0;
    int leftSeconds = static_cast<int>(left + 0.5);
    char line[256];
    int length = std::snprintf(line, sizeof line, "[%s] %zu/%zu documents, %s of %s, %.1f/s, %d:%02d left", bar.c_str(),
                               p.documentsDone, p.documentsTotal, FormatBytes(p.bytesDone).c_str(),
                               FormatBytes(p.bytesTotal).c_str(), rate, leftSeconds / 60, leftSeconds % 60);
    // A line as wide as the terminal wraps, and the next redraw leaves the
    // wrapped row behind: keep it one column short of the width.
    int columns = 80;
#ifndef _WIN32
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns = size.ws_col;
#endif
    // snprintf returns the untruncated length, so it is capped at the 255 characters line can
    // hold.
    length = std::max(0, std::min({length, static_cast<int>(sizeof line) - 1, columns - 1}));
    std::fprintf(stderr, "\r%.*s\x1b[K", length, line);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Print(const std::string &line) {
    if (drawn_)
        std::fputs("\r\x1b[K", stderr);
    // The whole line: a listed input name may hold a NUL byte.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    if (drawn_)
        Draw();
}

void ProgressBar::Finish() {
    if (drawn_)
        std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
}

} // namespace swconv
