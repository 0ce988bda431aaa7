#include "zip_writer.h"

#include "../common/unnamed_file.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace swhost {

namespace {

// The deflate levels of --compression (docs/performance.md has the
// measurements): level 1 deflates the XML of prose five times as fast as
// zlib's default of 6, whose output is a fifth to two fifths smaller; the
// levels above 6 take up to twice as long again for under 1 % less.
constexpr int kFastLevel = 1;
constexpr int kSmallLevel = 6;

// 1 January 1980 12:00, the first time a zip can hold, for every member.
constexpr uLong kDosDate = ((0u << 9 | 1u << 5 | 1u) << 16) | (12u << 11);

// The archive goes to writes into a large buffer: minizip writes its
// compressed output in pieces of 64 KiB and its headers in small ones.
constexpr size_t kFileBuffer = 256 * 1024;

// minizip's file operations over the archive's stdio stream, which the
// opaque pointer is: it opens nothing itself.
voidpf ZCALLBACK OpenArchive(voidpf opaque, const void *, int) { return opaque; }
uLong ZCALLBACK ReadArchive(voidpf, voidpf stream, void *data, uLong size) {
    return static_cast<uLong>(std::fread(data, 1, size, static_cast<std::FILE *>(stream)));
}
uLong ZCALLBACK WriteArchive(voidpf, voidpf stream, const void *data, uLong size) {
    return static_cast<uLong>(std::fwrite(data, 1, size, static_cast<std::FILE *>(stream)));
}
ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) {
    const off_t at = ftello(static_cast<std::FILE *>(stream));
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}
long ZCALLBACK SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                       : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                          : SEEK_CUR;
    return fseeko(static_cast<std::FILE *>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
int ZCALLBACK CloseArchive(voidpf, voidpf) { return 0; } // the writer closes the stream
int ZCALLBACK ArchiveError(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE *>(stream)); }

[[noreturn]] void Throw(const std::string &reason) { throw std::runtime_error("cannot write the package: " + reason); }

} // namespace

ZipWriter::ZipWriter(std::ostream &out, Compression compression)
    : out_(out), level_(compression == Compression::kSmall ? kSmallLevel : kFastLevel) {
    std::string folder;
    const int fd = OpenUnnamedFile(&folder);
    if (fd < 0)
        Throw("no temporary file in " + folder + ": " + std::strerror(errno));
    file_ = fdopen(fd, "w+b");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        Throw(std::strerror(error));
    }
    std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
    zlib_filefunc64_def operations = {OpenArchive, ReadArchive,  WriteArchive, TellArchive,
                                      SeekArchive, CloseArchive, ArchiveError, file_};
    zip_ = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &operations);
    if (zip_ == nullptr) {
        std::fclose(file_);
        Throw("the archive cannot be started");
    }
}

ZipWriter::~ZipWriter() {
    if (thread_.joinable())
        StopThread(true);
    if (zip_ != nullptr) {
        if (zipMemberOpen_)
            zipCloseFileInZip(zip_);
        zipClose(zip_, nullptr);
    }
    if (file_ != nullptr)
        std::fclose(file_);
}

void ZipWriter::Check(int result, const char *doing) {
    if (result == ZIP_OK && !std::ferror(file_))
        return;
    const int error = errno;
    Throw(std::string(doing) + ": " + (std::ferror(file_) ? std::strerror(error) : "minizip failed"));
}

void ZipWriter::Do(const Step &step) {
    switch (step.kind) {
    case Step::kOpen: {
        zip_fileinfo info = {};
        info.dosDate = kDosDate;
        Check(zipOpenNewFileInZip4_64(zip_, step.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, step.method,
                                      step.method == Z_DEFLATED ? level_ : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, step.mayBeLarge ? 1 : 0),
              step.name.c_str());
        zipMemberOpen_ = true;
        break;
    }
    case Step::kData:
        Put(step.name.data(), step.name.size());
        break;
    case Step::kClose:
        zipMemberOpen_ = false;
        Check(zipCloseFileInZip(zip_), "a member");
        break;
    }
}

void ZipWriter::Put(const char *data, size_t size) {
    // minizip takes at most 4 GiB - 1 bytes a call.
    for (size_t done = 0; done < size;) {
        const size_t piece = std::min<size_t>(size - done, 1u << 30);
        Check(zipWriteInFileInZip(zip_, data + done, static_cast<unsigned>(piece)), "a member");
        done += piece;
    }
}

// Here, or to the thread, waiting while kQueued steps wait for it; a failure
// of the thread is thrown here.
void ZipWriter::Submit(Step step) {
    if (!thread_.joinable()) {
        Do(step);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueued || failure_; });
    if (failure_)
        std::rethrow_exception(failure_);
    queue_.push_back(std::move(step));
    changed_.notify_all();
}

void ZipWriter::RunThread() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty())
            return;
        Step step = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        if (failure_)
            continue; // the rest is given up
        lock.unlock();
        try {
            Do(step);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }
}

void ZipWriter::StartThread() {
    block_.reserve(kBlock);
    thread_ = std::thread([this] { RunThread(); });
}

// The thread ends once it has done what waits for it, or, abandoning, at once.
void ZipWriter::StopThread(bool abandon) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (abandon)
            queue_.clear();
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
    if (!abandon && failure_)
        std::rethrow_exception(failure_);
}

void ZipWriter::Open(const char *name, int method, bool mayBeLarge) {
    if (memberOpen_)
        End();
    Submit({Step::kOpen, name, method, mayBeLarge});
    memberOpen_ = true;
    memberBytes_ = 0;
}

void ZipWriter::AddStored(const char *name, std::string_view content) {
    Open(name, 0, false);
    Write(content);
    End();
}

void ZipWriter::Add(const char *name, std::string_view content) {
    Open(name, Z_DEFLATED, false);
    Write(content);
    End();
}

void ZipWriter::Begin(const char *name, bool mayBeLarge) { Open(name, Z_DEFLATED, mayBeLarge); }

void ZipWriter::Write(const char *data, size_t size) {
    memberBytes_ += size;
    packageBytes_ += size;
    if (!thread_.joinable()) {
        if (packageBytes_ < kThreadFrom) {
            Put(data, size);
            return;
        }
        StartThread();
    }
    while (size > 0) {
        const size_t piece = std::min(size, kBlock - block_.size());
        block_.append(data, piece);
        data += piece;
        size -= piece;
        if (block_.size() == kBlock) {
            Submit({Step::kData, std::move(block_)});
            block_.clear();
            block_.reserve(kBlock);
        }
    }
}

void ZipWriter::End() {
    if (!memberOpen_)
        return;
    memberOpen_ = false;
    if (!block_.empty()) {
        Submit({Step::kData, std::move(block_)});
        block_.clear();
    }
    Submit({Step::kClose, {}});
}

void ZipWriter::Finish() {
    End();
    if (thread_.joinable())
        StopThread(false);
    void *zip = zip_;
    zip_ = nullptr;
    Check(zipClose(zip, nullptr), "the central directory");
    Check(std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 ? ZIP_OK : ZIP_ERRNO, "the archive");
    std::unique_ptr<char[]> chunk(new char[kFileBuffer]);
    for (;;) {
        const size_t got = std::fread(chunk.get(), 1, kFileBuffer, file_);
        if (got > 0 && !out_.write(chunk.get(), static_cast<std::streamsize>(got)))
            return;
        if (got < kFileBuffer)
            break;
    }
    Check(ZIP_OK, "the archive");
    out_.flush();
}

} // namespace swhost
