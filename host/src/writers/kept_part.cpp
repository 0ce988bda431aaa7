/*
 * Collects bytes in a string, spills them to a temporary file when they would pass the bound, and
 * replays them in order. A spill writes the string first and then the new piece, so the file holds
 * older bytes than the string. CopyTo relies on this and sends the file before the string.
 */
#include "kept_part.h"

#include "../common/unnamed_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace swhost {

namespace {

[[noreturn]] void Throw(const std::string &reason) {
    throw std::runtime_error("cannot keep a part of the package: " + reason);
}

} // namespace

KeptPart::~KeptPart() {
    if (file_ != nullptr)
        std::fclose(file_);
}

void KeptPart::Write(const char *data, size_t size) {
    // With 200 KiB kept, a piece of 100 KiB sends both to the file; a next piece of 10 KiB stays
    // in the emptied string.
    if (memory_.size() + size <= kInMemory) {
        memory_.append(data, size);
        return;
    }
    if (file_ == nullptr) {
        std::string folder;
        const int fd = OpenUnnamedFile(&folder);
        if (fd < 0)
            Throw("no temporary file in " + folder + ": " + std::strerror(errno));
        file_ = fdopen(fd, "w+b");
        if (file_ == nullptr) {
            close(fd);
            Throw(std::strerror(errno));
        }
    }
    if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size() ||
        std::fwrite(data, 1, size, file_) != size)
        Throw(std::strerror(errno));
    memory_.clear();
}

void KeptPart::CopyTo(ByteSink &sink) {
    if (file_ != nullptr) {
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            Throw(std::strerror(errno));
        std::unique_ptr<char[]> chunk(new char[kInMemory]);
        for (size_t got; (got = std::fread(chunk.get(), 1, kInMemory, file_)) > 0;)
            sink.Write(chunk.get(), got);
        // fread returns 0 both at the end and on an error; only this check tells them apart.
        if (std::ferror(file_))
            Throw(std::strerror(errno));
    }
    sink.Write(memory_);
}

} // namespace swhost
