// The drive itself, for each kind of receiver: the receiver's layer
// instantiates it for its own type (Drive of a LineAssembler, of a
// TraceWriter), so that each routine calls its method directly.
#ifndef SWHOST_DRIVE_WITH_H
#define SWHOST_DRIVE_WITH_H

#include "swhost/drive.h"

#include <array>
#include <cstring>
#include <exception>
#include <type_traits>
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
        if (session->failure || session->Cancelled())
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

using SavedPosition = std::array<unsigned char, SW_SAVEAREA_SIZE>;

// The drive of docs/host-trace.md, reporting to `sink` as an R.
template <class R>
DriveResult DriveWith(const FilterLibrary &filter, HostFile *file, R &sink, const DriveOptions &options) {
    const FilterEntries &vw = filter.entries();
    Session session(&sink, &options);
    SessionScope scope(&session);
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
    vw.localUp(file, document.readerSlot(), block);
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

    std::vector<SavedPosition> saved;
    auto savePosition = [&] {
        vw.streamTell(reader, block);
        rethrowSinkFailure();
        saved.emplace_back();
        vw.getData(saved.back().data(), block);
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
    uint64_t readsShortOfEnd = 0;
    const uint64_t maxReads = ReadBound(options);
    while (read() != SW_END_OF_DOCUMENT) {
        if (session.Cancelled())
            return cancelled;
        if (++readsShortOfEnd >= maxReads)
            return {DriveStatus::kRunaway, "the filter did not end the document within " +
                                               std::to_string(maxReads) + " VwStreamRead calls"};
        if (options.revisit)
            savePosition();
    }

    for (size_t index = 0; index < saved.size(); ++index) {
        sink.Revisit(index);
        vw.setData(saved[index].data(), block);
        vw.streamSeek(reader, block);
        rethrowSinkFailure();
        read();
        if (session.Cancelled())
            return cancelled;
    }
    if (session.Cancelled())
        return cancelled;
    sink.EndDocument();
    return {};
}

} // namespace detail
} // namespace swhost

#endif
