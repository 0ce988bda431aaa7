/*
 * Serves a byte vector through the HostFile function table, so code that reads via those callbacks
 * works on memory instead of a descriptor. Read, Seek and Tell share one position, and flags on
 * the object can make each fail or cap how much one read delivers. When logging is on, each call
 * appends its arguments, result and status, failures included.
 */
#include "swhost/host_file.h"

#include "seek_target.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace swhost {

static_assert(std::is_standard_layout_v<MemoryHostFile>,
              "the filter's HostFile pointer is converted back to the object");

bool HostFileCall::operator==(const HostFileCall &other) const {
    return kind == other.kind && origin == other.origin && argument == other.argument &&
           result == other.result && status == other.status;
}

MemoryHostFile::MemoryHostFile(std::vector<uint8_t> bytes)
    : ops_{nullptr, &Read, nullptr, &Seek, &Tell}, bytes_(std::move(bytes)), position_(0),
      failReads_(false), failSeeks_(false), failTells_(false), readLimit_(0) {}

int32_t SW_CALL MemoryHostFile::Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    // The cast holds only while self is the address of the object's first member.
    auto *file = reinterpret_cast<MemoryHostFile *>(self);
    uint32_t given = 0;
    int32_t status = 0;
    if (file->failReads_) {
        // At or past the end this is skipped: zero bytes are delivered with status 0. That test
        // also keeps the subtraction below from wrapping.
        status = 1;
    } else if (file->position_ < file->bytes_.size()) {
        uint64_t available = file->bytes_.size() - file->position_;
        // A limit of 0 means no limit. With 10 bytes left, count 8 and limit 3, 3 are given.
        uint64_t wanted = file->readLimit_ != 0 ? std::min(count, file->readLimit_) : count;
        given = static_cast<uint32_t>(std::min(available, wanted));
        std::memcpy(dest, file->bytes_.data() + file->position_, given);
        file->position_ += given;
    }
    *delivered = given;
    if (file->keepLog_)
        file->calls_.push_back({HostFileCall::kRead, 0, count, given, status});
    return status;
}

int32_t SW_CALL MemoryHostFile::Seek(HostFile *self, int32_t origin, uint32_t position) {
    auto *file = reinterpret_cast<MemoryHostFile *>(self);
    uint64_t base = origin == 2 ? file->bytes_.size() : file->position_;
    int64_t target = 0;
    int32_t status = 1;
    // A refused seek leaves position_ alone; an accepted one may land beyond the last byte.
    if (!file->failSeeks_ && SeekTarget(origin, position, base, &target)) {
        file->position_ = static_cast<uint64_t>(target);
        status = 0;
    }
    if (file->keepLog_)
        file->calls_.push_back({HostFileCall::kSeek, origin, position, 0, status});
    return status;
}

int32_t SW_CALL MemoryHostFile::Tell(HostFile *self, uint32_t *position) {
    auto *file = reinterpret_cast<MemoryHostFile *>(self);
    int32_t status = 1;
    uint32_t told = 0;
    // On failure *position is not written, though the log records 0.
    if (!file->failTells_ && file->position_ <= UINT32_MAX) {
        told = static_cast<uint32_t>(file->position_);
        *position = told;
        status = 0;
    }
    if (file->keepLog_)
        file->calls_.push_back({HostFileCall::kTell, 0, 0, told, status});
    return status;
}

} // namespace swhost
