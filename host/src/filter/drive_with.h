// The drive itself, for each kind of receiver: the receiver's layer
// instantiates it for its own type (Drive of a LineAssembler, of a
// TraceWriter), so that each routine calls its method directly.
#ifndef SWHOST_DRIVE_WITH_H
#define SWHOST_DRIVE_WITH_H

#include "swhost/drive.h"

#include "../common/unnamed_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace swhost {
namespace detail {


struct Session {
    Session(void *receiver, const DriveOptions *options) : receiver(receiver), options(options) {}
    void *receiver; // the Sink, LineAssembler or TraceWriter of this drive
    const DriveOptions *options;
    uint32_t user1 = kUser1, user2 = kUser2; // as set with VwSetUser
    uint64_t breaksInRead = 0;
    bool Cancelled() const { return options->cancel != nullptr && options->cancel->load(std::memory_order_relaxed); }

    // The work done so far: routine calls, and the text of the characters
    // that a receiver takes without a lookup (textTaken), against the bound.
    uint64_t calls = 0;
    uint64_t (*textTaken)(const void *receiver) = nullptr;
    uint64_t reached = 0; // the furthest byte of the input the filter has read
    bool runaway = false;
    bool OverBound() {
        if (!runaway) {
            const uint64_t work = calls + (textTaken != nullptr ? textTaken(receiver) : 0);
            runaway = work > CallBound(*options, reached);
        }
        return runaway;
    }
    // A sink exception cannot cross the filter's frames; it waits here
    // until the filter call returns.
    std::exception_ptr failure;
};

// The routines are plain C functions that get only fixed user words, so
// they find their drive through the thread they run on. The model keeps the
// lookup one load from the thread's own block, where the system allows it.
#if defined(__ELF__)
#define SWHOST_SESSION_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define SWHOST_SESSION_TLS_MODEL
#endif
// Constant-initialised and defined here, so that reading it needs no call.
inline thread_local Session *tCurrentSession SWHOST_SESSION_TLS_MODEL = nullptr;

class SessionScope {
public:
    explicit SessionScope(Session *session) : previous_(tCurrentSession) { tCurrentSession = session; }
    ~SessionScope() { tCurrentSession = previous_; }
    SessionScope(const SessionScope &) = delete;
    SessionScope &operator=(const SessionScope &) = delete;

private:
    Session *previous_;
};

// A receiver with routines of its own for OutChar and OutSpecial (the line
// assembler) takes its characters without any lookup: the drive sets the user
// words to the receiver's UserWords() and installs R::CharRoutine and
// R::SpecialRoutine, which throw nothing and keep a failure for TakeFailure().
template <class R, class = void>
struct TakesCharacters : std::false_type {};
template <class R>
struct TakesCharacters<R, std::void_t<decltype(&R::CharRoutine), decltype(&R::SpecialRoutine)>> : std::true_type {};

template <class R>
uint64_t TextTakenBy(const void *receiver) {
    return static_cast<const R *>(receiver)->TextTaken();
}

template <class R>
std::exception_ptr TakeReceiverFailure(R &receiver) {
    if constexpr (TakesCharacters<R>::value)
        return receiver.TakeFailure();
    else
        return nullptr;
}

// The host routines for a receiver of type R, each calling R's method of the
// same name directly.
template <class R>
struct Routines {
    template <typename Call>
    static void Report(const char *routine, uint32_t user1, uint32_t user2, Call call) {
        Session *session = tCurrentSession;
        if (session == nullptr || session->failure)
            return;
        R &receiver = *static_cast<R *>(session->receiver);
        ++session->calls;
        try {
            call(receiver);
            if (user1 != session->user1 || user2 != session->user2)
                receiver.BadUser(routine, user1, user2);
        } catch (...) {
            session->failure = std::current_exception();
        }
    }

    static void SW_CALL Char(int32_t code, uint32_t u1, uint32_t u2) {
        Report("OutChar", u1, u2, [&](R &r) { r.OutChar(code); });
    }
    static void SW_CALL Special(int32_t code, uint32_t u1, uint32_t u2) {
        Report("OutSpecial", u1, u2, [&](R &r) { r.OutSpecial(code); });
    }
    static void SW_CALL CharSize(int32_t size, uint32_t u1, uint32_t u2) {
        Report("OutCharSize", u1, u2, [&](R &r) { r.OutCharSize(size); });
    }
    static void SW_CALL TabStop(const TabStopRecord *stop, uint32_t u1, uint32_t u2) {
        Report("OutTabStop", u1, u2, [&](R &r) { r.OutTabStop(stop); });
    }
    static uint32_t SW_CALL Break(int32_t kind, int32_t zero, uint32_t u1, uint32_t u2) {
        Report("OutBreak", u1, u2, [&](R &r) { r.OutBreak(kind, zero); });
        Session *session = tCurrentSession;
        if (session == nullptr)
            return 0;
        if (!session->failure)
            session->failure = TakeReceiverFailure(*static_cast<R *>(session->receiver));
        if (session->failure || session->Cancelled() || session->OverBound())
            return 1; // stop the read; the drive then ends the document
        ++session->breaksInRead;
        const DriveOptions &options = *session->options;
        if (options.breakEvery != 0 && session->breaksInRead % options.breakEvery == 0)
            return options.breakValue;
        return 0;
    }
    static void SW_CALL SectionStart(int32_t a, int32_t b, int32_t c, uint32_t u1, uint32_t u2) {
        Report("OutSectionStart", u1, u2, [&](R &r) { r.OutSectionStart(a, b, c); });
    }
    static void SW_CALL FontChange(int32_t font, uint32_t u1, uint32_t u2) {
        Report("OutFontChange", u1, u2, [&](R &r) { r.OutFontChange(font); });
    }
    static void SW_CALL Spacing(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t u1, uint32_t u2) {
        Report("OutSpacing", u1, u2, [&](R &r) { r.OutSpacing(a, b, c, d); });
    }
    static void SW_CALL FontTableStart(uint32_t u1, uint32_t u2) {
        Report("OutFontTableStart", u1, u2, [&](R &r) { r.OutFontTableStart(); });
    }
    static void SW_CALL FontTableEntry(int32_t font, int32_t one, const char *name, uint32_t u1, uint32_t u2) {
        Report("OutFontTableEntry", u1, u2, [&](R &r) { r.OutFontTableEntry(font, one, name); });
    }
    static void SW_CALL FontTableEnd(uint32_t u1, uint32_t u2) {
        Report("OutFontTableEnd", u1, u2, [&](R &r) { r.OutFontTableEnd(); });
    }
    static void SW_CALL Setting(int32_t selector, int32_t a, int32_t b, int32_t c, uint32_t u1, uint32_t u2) {
        Report("OutSetting", u1, u2, [&](R &r) { r.OutSetting(selector, a, b, c); });
    }

    static void Install(const FilterEntries &vw, ProcBlock *block) {
        // A receiver that takes characters directly gets its own routines for them.
        SwRoutine charRoutine, specialRoutine;
        if constexpr (TakesCharacters<R>::value) {
            charRoutine = reinterpret_cast<SwRoutine>(&R::CharRoutine);
            specialRoutine = reinterpret_cast<SwRoutine>(&R::SpecialRoutine);
        } else {
            charRoutine = reinterpret_cast<SwRoutine>(&Char);
            specialRoutine = reinterpret_cast<SwRoutine>(&Special);
        }
        const struct {
            int16_t number;
            SwRoutine routine;
        } installed[] = {
            {SW_OUT_CHAR, charRoutine},
            {SW_OUT_SPECIAL, specialRoutine},
            {SW_OUT_CHAR_SIZE, reinterpret_cast<SwRoutine>(&CharSize)},
            {SW_OUT_TAB_STOP, reinterpret_cast<SwRoutine>(&TabStop)},
            {SW_OUT_BREAK, reinterpret_cast<SwRoutine>(&Break)},
            {SW_OUT_SECTION_START, reinterpret_cast<SwRoutine>(&SectionStart)},
            {SW_OUT_FONT_CHANGE, reinterpret_cast<SwRoutine>(&FontChange)},
            {SW_OUT_SPACING, reinterpret_cast<SwRoutine>(&Spacing)},
            {SW_OUT_FONT_TABLE_START, reinterpret_cast<SwRoutine>(&FontTableStart)},
            {SW_OUT_FONT_TABLE_ENTRY, reinterpret_cast<SwRoutine>(&FontTableEntry)},
            {SW_OUT_FONT_TABLE_END, reinterpret_cast<SwRoutine>(&FontTableEnd)},
            {SW_OUT_SETTING, reinterpret_cast<SwRoutine>(&Setting)},
        };
        for (const auto &routine : installed)
            vw.setSoRtn(routine.number, routine.routine, block);
    }

    // The user words every routine gets.
    static void UserWords(const R &receiver, uint32_t *user1, uint32_t *user2) {
        *user1 = kUser1;
        *user2 = kUser2;
        if constexpr (TakesCharacters<R>::value)
            receiver.UserWords(user1, user2);
    }
};

// The caller's file as the filter reads it: the drive learns how far into
// the input the filter has got, and once the work is past its bound every
// read fails, so that the filter ends the document even inside a line that
// never ends (OutBreak alone could not stop it there).
struct WatchedFile {
    HostFile ops; // first: the filter passes this back
    HostFile *inner;
    Session *session;
    uint64_t position = 0; // as seeks from the start and reads tell it

    WatchedFile(HostFile *file, Session *owner) : ops(*file), inner(file), session(owner) {
        ops.read = &Read;
        ops.seek = &Seek;
        ops.tell = &Tell;
    }
    static WatchedFile &Of(HostFile *self) { return *reinterpret_cast<WatchedFile *>(self); }
    static int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
        WatchedFile &file = Of(self);
        if (file.session->OverBound()) {
            *delivered = 0;
            return 1;
        }
        const int32_t status = file.inner->read(file.inner, dest, count, delivered);
        if (status == 0) {
            file.position += *delivered < count ? *delivered : count;
            if (file.position > file.session->reached)
                file.session->reached = file.position;
        }
        return status;
    }
    static int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position) {
        WatchedFile &file = Of(self);
        const int32_t status = file.inner->seek(file.inner, origin, position);
        if (status == 0 && origin == 0)
            file.position = position;
        return status;
    }
    static int32_t SW_CALL Tell(HostFile *self, uint32_t *position) {
        WatchedFile &file = Of(self);
        return file.inner->tell(file.inner, position);
    }
};
static_assert(std::is_standard_layout<WatchedFile>::value, "the filter sees its first member");

using SavedPosition = std::array<unsigned char, SW_SAVEAREA_SIZE>;

// The positions saved for --revisit, in order. The first kHeld stay in
// memory; the rest go to an unnamed file in TMPDIR, so that a document of
// millions of reads keeps memory flat.
class SavedPositions {
public:
    static constexpr size_t kHeld = 1 << 16;
    ~SavedPositions() {
        if (spill_ >= 0)
            close(spill_);
    }
    SavedPosition &Add() {
        if (held_.size() == kHeld) {
            Spill();
        }
        held_.emplace_back();
        ++count_;
        return held_.back();
    }
    size_t size() const { return count_; }
    // The positions one after the other, from the first: Next() before each.
    void Rewind() {
        if (spill_ < 0)
            return;
        Spill();
        if (lseek(spill_, 0, SEEK_SET) != 0)
            throw std::runtime_error(std::string("cannot read back saved positions: ") + std::strerror(errno));
    }
    const SavedPosition &Next(size_t index) {
        if (spill_ < 0)
            return held_[index];
        if (index % kHeld == 0) {
            const size_t count = std::min(kHeld, spilled_ - index);
            held_.resize(count);
            ReadAll(held_.data(), count * sizeof(SavedPosition));
        }
        return held_[index % kHeld];
    }

private:
    // Moves what memory holds to the end of the file.
    void Spill() {
        if (spill_ < 0) {
            std::string folder;
            spill_ = OpenUnnamedFile(&folder);
            if (spill_ < 0)
                throw std::runtime_error("cannot keep saved positions: no temporary file in " + folder + ": " +
                                         std::strerror(errno));
        }
        const char *data = reinterpret_cast<const char *>(held_.data());
        for (size_t left = held_.size() * sizeof(SavedPosition); left > 0;) {
            const auto wrote = write(spill_, data, static_cast<unsigned>(std::min<size_t>(left, 1 << 20)));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                throw std::runtime_error(std::string("cannot keep saved positions: ") +
                                         std::strerror(wrote < 0 ? errno : ENOSPC));
            data += wrote;
            left -= static_cast<size_t>(wrote);
        }
        spilled_ += held_.size();
        held_.clear();
    }
    void ReadAll(void *into, size_t length) {
        char *at = static_cast<char *>(into);
        while (length > 0) {
            const auto got = read(spill_, at, static_cast<unsigned>(std::min<size_t>(length, 1 << 20)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw std::runtime_error(std::string("cannot read back saved positions: ") +
                                         (got < 0 ? std::strerror(errno) : "the file is short"));
            at += got;
            length -= static_cast<size_t>(got);
        }
    }

    std::vector<SavedPosition> held_;
    size_t count_ = 0;
    size_t spilled_ = 0;
    int spill_ = -1;
};

// Gives the reader and the block back however the drive leaves.
class Document {
public:
    Document(const FilterEntries &entries, ProcBlock *block) : entries_(entries), block_(block) {}
    ~Document() {
        if (reader_ != nullptr) {
            HostFile *file = nullptr;
            entries_.localDown(reader_, &file);
        }
        entries_.freeProc(block_);
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    ProcBlock *block() const { return block_; }
    StreamBuffer *reader() const { return reader_; }
    StreamBuffer **readerSlot() { return &reader_; }

private:
    const FilterEntries &entries_;
    ProcBlock *block_;
    StreamBuffer *reader_ = nullptr;
};

// The drive of docs/host-trace.md, reporting to `sink` as an R.
template <class R>
DriveResult DriveWith(const FilterLibrary &filter, HostFile *file, R &sink, const DriveOptions &options) {
    const FilterEntries &vw = filter.entries();
    Session session(&sink, &options);
    if constexpr (TakesCharacters<R>::value)
        session.textTaken = &TextTakenBy<R>;
    SessionScope scope(&session);
    WatchedFile watched(file, &session);
    auto rethrowSinkFailure = [&session, &sink] {
        if (!session.failure)
            session.failure = TakeReceiverFailure(sink);
        if (session.failure)
            std::rethrow_exception(session.failure);
    };

    ProcBlock *block = vw.allocProc();
    if (block == nullptr)
        return {DriveStatus::kNoBlock, "the filter gave no document block (VwAllocProc returned null)"};
    Document document(vw, block);
    vw.localUp(&watched.ops, document.readerSlot(), block);
    StreamBuffer *reader = document.reader();
    if (reader == nullptr)
        return {DriveStatus::kNoReader, "the filter gave no reader for the file (VwLocalUp stored null)"};
    Routines<R>::Install(vw, block);
    Routines<R>::UserWords(sink, &session.user1, &session.user2);
    vw.setUser(session.user1, session.user2, block);

    sink.BeginDocument();
    FileInfo info;
    std::memset(&info, 0, sizeof info);
    info.hostWord = kFileInfoMarker;
    vw.streamOpen(reader, SW_FILE_TYPE_ID, 0, &info, block);
    rethrowSinkFailure();
    sink.FileInfoWritten(info, info.hostWord != kFileInfoMarker);

    vw.streamSection(reader, block);
    rethrowSinkFailure();

    SavedPositions saved;
    auto savePosition = [&] {
        vw.streamTell(reader, block);
        rethrowSinkFailure();
        vw.getData(saved.Add().data(), block);
    };
    auto read = [&] {
        session.breaksInRead = 0;
        uint16_t result = vw.streamRead(reader, block);
        rethrowSinkFailure();
        sink.StreamReadReturned(result);
        return result;
    };

    if (options.revisit)
        savePosition();
    const DriveResult cancelled{DriveStatus::kCancelled, "interrupted"};
    // The filter rereads bytes without end: its host refused a seek back.
    auto runaway = [&] {
        return DriveResult{DriveStatus::kRunaway, "the filter made more than " +
                                                      std::to_string(CallBound(options, session.reached)) +
                                                      " routine calls for " + std::to_string(session.reached) +
                                                      " bytes of input: it kept reading the same bytes again"};
    };
    uint64_t readsShortOfEnd = 0;
    const uint64_t maxReads = ReadBound(options);
    while (read() != SW_END_OF_DOCUMENT) {
        if (session.Cancelled())
            return cancelled;
        if (session.runaway)
            return runaway();
        if (++readsShortOfEnd >= maxReads)
            return {DriveStatus::kRunaway, "the filter did not end the document within " +
                                               std::to_string(maxReads) + " VwStreamRead calls"};
        if (options.revisit)
            savePosition();
    }
    if (session.runaway)
        return runaway();

    saved.Rewind();
    for (size_t index = 0; index < saved.size(); ++index) {
        sink.Revisit(index);
        vw.setData(saved.Next(index).data(), block);
        vw.streamSeek(reader, block);
        rethrowSinkFailure();
        read();
        if (session.Cancelled())
            return cancelled;
        if (session.runaway)
            return runaway();
    }
    if (session.Cancelled())
        return cancelled;
    sink.EndDocument();
    return {};
}

} // namespace detail
} // namespace swhost

#endif
