// A HostFile over bytes in memory that logs every call the filter makes on it
// and can be told to misbehave: short reads, refused reads, seeks or tells,
// and a file position moved behind the filter's back (as a host that used
// the file in between would).
#pragma once

#include <swfilter/swfilter.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace swtest {

struct HostCall {
    enum Kind { kRead, kSeek, kTell };
    Kind kind;
    int32_t origin = 0;      // seek: the origin given
    uint32_t position = 0;   // seek: the position given; tell: the position told
    uint32_t count = 0;      // read: the bytes asked for
    uint32_t delivered = 0;  // read: the bytes delivered

    friend bool operator==(const HostCall &a, const HostCall &b) {
        return a.kind == b.kind && a.origin == b.origin && a.position == b.position &&
               a.count == b.count && a.delivered == b.delivered;
    }
    friend std::ostream &operator<<(std::ostream &out, const HostCall &call) {
        switch (call.kind) {
        case kRead: return out << "Read(" << call.count << " -> " << call.delivered << ")";
        case kSeek: return out << "Seek(" << call.origin << ", " << call.position << ")";
        case kTell: return out << "Tell(-> " << call.position << ")";
        }
        return out;
    }
};

inline HostCall ReadCall(uint32_t delivered, uint32_t count = 2048) {
    return {HostCall::kRead, 0, 0, count, delivered};
}
inline HostCall SeekCall(int32_t origin, uint32_t position) {
    return {HostCall::kSeek, origin, position, 0, 0};
}
inline HostCall TellCall(uint32_t position) { return {HostCall::kTell, 0, position, 0, 0}; }

class ScriptedHostFile {
public:
    explicit ScriptedHostFile(std::vector<uint8_t> content = {}) : content_(std::move(content)) {
        ops_.self.read = &Read;
        ops_.self.seek = &Seek;
        ops_.self.tell = &Tell;
        ops_.owner = this;
    }
    ScriptedHostFile(const ScriptedHostFile &) = delete;
    ScriptedHostFile &operator=(const ScriptedHostFile &) = delete;

    HostFile *file() { return &ops_.self; }
    const std::vector<uint8_t> &content() const { return content_; }

    // Script.
    void DeliverAtMost(uint32_t bytesPerRead) { bytesPerRead_ = bytesPerRead; }
    void FailReads(bool fail) { failReads_ = fail; }
    void FailSeeks(bool fail) { failSeeks_ = fail; }
    void FailTells(bool fail) { failTells_ = fail; }
    void MovePosition(uint32_t position) { position_ = position; }  // not logged

    // Record.
    const std::vector<HostCall> &calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    size_t CountOf(HostCall::Kind kind) const {
        return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                                 [kind](const HostCall &c) { return c.kind == kind; }));
    }
    uint32_t position() const { return position_; }

private:
    struct Ops {
        HostFile self;  // first, so the filter's HostFile pointer leads back here
        ScriptedHostFile *owner;
    };
    static ScriptedHostFile &Owner(HostFile *self) { return *reinterpret_cast<Ops *>(self)->owner; }

    static int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
        ScriptedHostFile &host = Owner(self);
        if (host.failReads_) {
            // A failing host may still claim a full read; the status is what counts.
            std::memset(dest, 0xAA, count);
            *delivered = count;
            host.calls_.push_back(ReadCall(count, count));
            return 1;
        }
        uint32_t available = host.position_ < host.content_.size()
                                 ? static_cast<uint32_t>(host.content_.size()) - host.position_
                                 : 0;
        uint32_t n = std::min({count, host.bytesPerRead_, available});
        if (n > 0) std::memcpy(dest, host.content_.data() + host.position_, n);
        host.position_ += n;
        *delivered = n;
        host.calls_.push_back(ReadCall(n, count));
        return 0;
    }

    static int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position) {
        ScriptedHostFile &host = Owner(self);
        host.calls_.push_back(SeekCall(origin, position));
        if (host.failSeeks_) return 1;
        if (origin == 0) {
            host.position_ = position;
        } else if (origin == 2) {  // a signed offset from the end
            host.position_ = static_cast<uint32_t>(host.content_.size()) + position;
        } else {
            return 1;
        }
        return 0;
    }

    static int32_t SW_CALL Tell(HostFile *self, uint32_t *position) {
        ScriptedHostFile &host = Owner(self);
        if (host.failTells_) {
            host.calls_.push_back(TellCall(0));
            return 1;
        }
        *position = host.position_;
        host.calls_.push_back(TellCall(host.position_));
        return 0;
    }

    Ops ops_{};
    std::vector<uint8_t> content_;
    uint32_t position_ = 0;
    uint32_t bytesPerRead_ = UINT32_MAX;
    bool failReads_ = false;
    bool failSeeks_ = false;
    bool failTells_ = false;
    std::vector<HostCall> calls_;
};

// Bytes whose value depends on their position, with a period (251) that no
// block boundary shares, so a byte taken from the wrong place shows.
inline std::vector<uint8_t> PositionedBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

}  // namespace swtest
