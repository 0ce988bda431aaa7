/*
 * Moves typed messages, with an optional open descriptor, over a socket, and turns key-value pairs
 * into text and back for their payloads. SendFrame gathers the kind byte and the payload into one
 * message, and both ReceiveFrame overloads take it apart again through ReceiveNow. Fields::Encode
 * and Fields::Decode mirror each other through Escaped and Unescaped, so a change to one side
 * needs the same change to the other.
 */
#include "frames.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace swserve {

bool SendFrame(int socket, FrameKind kind, std::string_view payload, int descriptor) {
    char kindByte = static_cast<char>(kind);
    // The kind byte and payload leave in one sendmsg, so an empty payload still makes a one-byte
    // message, distinct from the zero a receiver reads at end of stream.
    iovec parts[2] = {{&kindByte, 1}, {const_cast<char *>(payload.data()), payload.size()}};
    msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (descriptor >= 0) {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        // The kernel gives the receiver its own duplicate; the sender's descriptor stays open and
        // is still the caller's to close.
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure, where SIGPIPE would by default
        // end the process.
        if (sendmsg(socket, &message, MSG_NOSIGNAL) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

namespace {

ReceiveResult ReceiveNow(int socket, Frame *frame) {
    // Static storage keeps this large buffer off the stack, and each thread has its own. The extra
    // space holds the kind byte beside a full payload.
    static thread_local char buffer[kFramePayload + 4096];
    iovec part = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    // Zero means the peer closed. A message cut short, in data or control, also counts as kClosed,
    // and *frame is left unchanged.
    if (got <= 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
        return ReceiveResult::kClosed;
    frame->kind = static_cast<FrameKind>(buffer[0]);
    frame->payload.assign(buffer + 1, static_cast<size_t>(got) - 1);
    // Cleared first, so a reused Frame doesn't show an earlier descriptor. The old one isn't
    // closed here; the caller must have dealt with it.
    frame->descriptor = -1;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&frame->descriptor, CMSG_DATA(header), sizeof(int));
    return ReceiveResult::kFrame;
}

} // namespace

// Recomputes the remaining time on every pass, so interrupted or capped polls don't extend the
// deadline. Once under a millisecond remains, it returns kTimedOut without looking at the socket.
ReceiveResult ReceiveFrame(int socket, Frame *frame, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ReceiveResult::kTimedOut;
        pollfd wait = {socket, POLLIN, 0};
        // The added millisecond makes up for truncation: 2.7 ms left counts as 2 and polls for 3.
        // The cap keeps the value within int; a longer wait just loops.
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60'000)));
        if (ready < 0 && errno != EINTR)
            return ReceiveResult::kClosed;
        if (ready > 0)
            return ReceiveNow(socket, frame);
    }
}

// Relies on a blocking socket: on a nonblocking one with nothing waiting, EAGAIN would come back
// as kClosed.
ReceiveResult ReceiveFrame(int socket, Frame *frame) { return ReceiveNow(socket, frame); }

namespace {

// A raw newline would end the pair early in Decode, and escaping the backslash itself keeps a
// literal \n in a value distinct from a line break.
std::string Escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescaped(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace

// Replaces only the first pair with this key; later repeats made by Add remain.
void Fields::Set(std::string_view key, std::string_view value) {
    for (auto &pair : pairs_)
        if (pair.first == key) {
            pair.second = std::string(value);
            return;
        }
    Add(key, value);
}

void Fields::Add(std::string_view key, std::string_view value) { pairs_.emplace_back(key, value); }

std::string Fields::Get(std::string_view key, std::string_view otherwise) const {
    for (const auto &pair : pairs_)
        if (pair.first == key)
            return pair.second;
    return std::string(otherwise);
}

// A missing or empty value gives the fallback, but text that doesn't start with a number gives 0,
// from strtoll.
long long Fields::Number(std::string_view key, long long otherwise) const {
    const std::string text = Get(key);
    return text.empty() ? otherwise : std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<std::string> Fields::All(std::string_view key) const {
    std::vector<std::string> values;
    for (const auto &pair : pairs_)
        if (pair.first == key)
            values.push_back(pair.second);
    return values;
}

// Keys are written unescaped, so they must hold neither '=' nor a newline.
std::string Fields::Encode() const {
    std::string text;
    for (const auto &pair : pairs_)
        text += pair.first + "=" + Escaped(pair.second) + "\n";
    return text;
}

Fields Fields::Decode(std::string_view text) {
    Fields fields;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The first '=' splits the line, so "title=a=b" gives key "title" and value "a=b". Lines
        // without one are dropped.
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            fields.Add(line.substr(0, equals), Unescaped(line.substr(equals + 1)));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return fields;
}

} // namespace swserve
