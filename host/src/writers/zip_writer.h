// The zip container of the word-processor formats (odt, docx, epub),
// written with minizip as its members are produced.
//
// minizip goes back to each member's local header once the member is
// complete, to put its sizes and checksum there. So the archive is built in
// an unnamed temporary file and copied to the output stream when it is
// finished: the stream never seeks (a pipe or standard output take it as a
// file does), memory holds only minizip's buffers whatever the size of the
// document, and every local header carries its sizes, with no data
// descriptor and no extra field, as ODF and EPUB readers want of their
// `mimetype` member. Every member carries the same fixed time, so the same
// document gives the same bytes.
//
// Deflating is most of the time of a large document, so once the members
// pass kThreadFrom bytes, minizip goes on on a thread of its own: the
// writer hands it the bytes in blocks (at most kQueued waiting) and goes on
// making the next ones. A small document is done before a thread would pay,
// and a batch of them keeps its one thread per document.
#ifndef SWHOST_ZIP_WRITER_H
#define SWHOST_ZIP_WRITER_H

#include "swhost/writers.h"

#include "byte_sink.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace swhost {

class ZipWriter final : public ByteSink {
public:
    static constexpr uint64_t kThreadFrom = 4 << 20;
    static constexpr size_t kBlock = 256 * 1024;
    static constexpr size_t kQueued = 4;

    // Throws std::runtime_error when no temporary file can be made.
    ZipWriter(std::ostream &out, Compression compression);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // A member left uncompressed, as `mimetype` must be.
    void AddStored(const char *name, std::string_view content);
    // A compressed member, whole.
    void Add(const char *name, std::string_view content);
    // A compressed member written in pieces: Begin, then Write as the bytes
    // come, then End. `mayBeLarge` gives it room for sizes over 4 GiB (zip64),
    // for the parts that grow with the document.
    void Begin(const char *name, bool mayBeLarge = false);
    void Write(const char *data, size_t size) override;
    using ByteSink::Write;
    void End();
    // The bytes written to the member open now.
    uint64_t MemberBytes() const { return memberBytes_; }

    // Closes the archive and writes it to the output stream. Every failure
    // throws std::runtime_error with its reason, but that of the output
    // stream, which sets the stream's badbit as a write to it would.
    void Finish();

private:
    // What minizip is asked to do, in order: here, or on the deflating
    // thread once it runs.
    struct Step {
        enum Kind { kOpen, kData, kClose } kind;
        std::string name; // kOpen: the member; kData: the bytes
        int method = 0;
        bool mayBeLarge = false;
    };
    void Open(const char *name, int method, bool mayBeLarge);
    void Submit(Step step);
    void Do(const Step &step);
    void Put(const char *data, size_t size);
    void StartThread();
    void RunThread();
    void StopThread(bool abandon);
    void Check(int result, const char *doing);

    std::ostream &out_;
    int level_;
    std::FILE *file_ = nullptr; // the archive as it is built
    void *zip_ = nullptr;       // minizip's zipFile
    bool memberOpen_ = false;   // between Begin and End
    bool zipMemberOpen_ = false; // minizip's: where Do has got to
    uint64_t memberBytes_ = 0;
    uint64_t packageBytes_ = 0; // of every member, before deflating

    // The deflating thread, once it runs, and the steps waiting for it.
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> queue_;
    bool stopping_ = false;
    std::exception_ptr failure_; // the thread's, thrown at the next step
    std::string block_;          // bytes gathered for the thread
};

} // namespace swhost

#endif
