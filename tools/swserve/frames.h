// The channel between the server and one worker: a Unix socket of
// SOCK_SEQPACKET, so that every send is one message, and a message is one
// frame, its kind in its first byte. A job carries the spooled upload's
// descriptor with it.
#ifndef SWSERVE_FRAMES_H
#define SWSERVE_FRAMES_H

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swserve {

enum class FrameKind : char {
    kJob = 'J',       // server -> worker: a job, with the upload's descriptor
    kStreaming = 'S', // the output is longer than the worker holds back: it streams, and succeeded so far
    kData = 'D',      // bytes of the output
    kOutcome = 'O',   // how the conversion went (before the data when the worker held it all back)
    kEnd = 'E',       // the job is over; the worker takes the next
};

// The most bytes of output one frame carries.
constexpr size_t kFramePayload = 64 * 1024;

struct Frame {
    FrameKind kind = FrameKind::kEnd;
    std::string payload;
    int descriptor = -1; // a kJob's upload, owned by the receiver
};

enum class ReceiveResult { kFrame, kClosed, kTimedOut };

// Sends one frame, with `descriptor` passed along when it is not -1. False
// when the other end is gone.
bool SendFrame(int socket, FrameKind kind, std::string_view payload, int descriptor = -1);
// Waits for one frame until `deadline`; kClosed when the other end closed
// or broke the channel.
ReceiveResult ReceiveFrame(int socket, Frame *frame, std::chrono::steady_clock::time_point deadline);
// Waits as long as it takes.
ReceiveResult ReceiveFrame(int socket, Frame *frame);

// Key-value text, one pair a line, for jobs and outcomes: "key=value", with
// backslash, newline and carriage return escaped in the value.
class Fields {
public:
    void Set(std::string_view key, std::string_view value);
    void Set(std::string_view key, long long value) { Set(key, std::to_string(value)); }
    void Add(std::string_view key, std::string_view value); // a key that repeats
    std::string Get(std::string_view key, std::string_view otherwise = {}) const;
    long long Number(std::string_view key, long long otherwise = 0) const;
    bool Flag(std::string_view key) const { return Get(key) == "1"; }
    std::vector<std::string> All(std::string_view key) const;
    std::string Encode() const;
    static Fields Decode(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

} // namespace swserve

#endif
