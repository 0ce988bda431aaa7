// Helpers for the read-loop behaviour tables: the fixed lines a trace opens
// with (so that a table row lists only the lines that matter), and a direct
// session that calls the filter's entry points one by one, for what the drive
// cannot do on its own: reading on after the end, reusing a block, looking at
// the saved position in between.
#pragma once

#include <gtest/gtest.h>

#include <swfilter/swfilter.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "filter_trace.h"

namespace swtest {

// The trace of a document without a font table, less its fixed opening
// (section lines and the first call's announcements), which must be there.
inline Lines BodyLines(const Lines &trace) {
    const Lines opening = Join({SectionLines(), FirstCallOpening()});
    if (trace.size() < opening.size() || !std::equal(opening.begin(), opening.end(), trace.begin())) {
        ADD_FAILURE() << "the trace does not open with the section's default lines";
        return trace;
    }
    return Lines(trace.begin() + static_cast<std::ptrdiff_t>(opening.size()), trace.end());
}
inline Lines BodyLinesOf(const swdoc::Bytes &bytes, const swhost::DriveOptions &options = {}) {
    return BodyLines(TraceLinesOf(bytes, options));
}

// The trace of a document, less the two section lines; the rest begins with
// whatever ReadPrelude sent (the font table), then the first call.
inline Lines AfterSectionStart(const Lines &trace) {
    const Lines opening = SectionLines();
    if (trace.size() < opening.size() || !std::equal(opening.begin(), opening.end(), trace.begin())) {
        ADD_FAILURE() << "the trace does not open with the section lines";
        return trace;
    }
    return Lines(trace.begin() + static_cast<std::ptrdiff_t>(opening.size()), trace.end());
}

// ---- Direct calls ------------------------------------------------------------

// One document block and reader over a MemoryHostFile, driven call by call
// through the filter linked into the test program. The installed routines
// write trace lines in the drive's format; OutBreak answers from a script
// (0 once the script is used up).
class DirectSession {
public:
    explicit DirectSession(swdoc::Bytes bytes)
        : file_(std::make_unique<swhost::MemoryHostFile>(std::move(bytes))) {
        block_ = VwAllocProc();
        Attach();
    }
    ~DirectSession() {
        Detach();
        VwFreeProc(block_);
    }
    DirectSession(const DirectSession &) = delete;
    DirectSession &operator=(const DirectSession &) = delete;

    // A second document on the same block: the reader is released and a new
    // one made over `bytes`, with the routines installed afresh.
    void ReplaceFile(swdoc::Bytes bytes) {
        Detach();
        file_ = std::make_unique<swhost::MemoryHostFile>(std::move(bytes));
        Attach();
    }

    void Open(uint32_t hostWord = 0xDEADBEEF) {
        info_ = FileInfo{};
        info_.hostWord = hostWord;
        Scope scope(this);
        VwStreamOpen(reader_, SW_FILE_TYPE_ID, 0, &info_, block_);
    }
    void Section() {
        Scope scope(this);
        VwStreamSection(reader_, block_);
    }
    uint16_t Read() {
        Scope scope(this);
        const uint16_t result = VwStreamRead(reader_, block_);
        lines_.push_back("VwStreamRead -> " + std::to_string(result));
        return result;
    }
    void Tell() {
        Scope scope(this);
        VwStreamTell(reader_, block_);
    }
    void Seek() {
        Scope scope(this);
        VwStreamSeek(reader_, block_);
    }
    using SaveArea = std::array<uint8_t, SW_SAVEAREA_SIZE>;
    SaveArea GetData() const {
        SaveArea area{};
        VwGetData(area.data(), block_);
        return area;
    }
    void SetData(const SaveArea &area) { VwSetData(area.data(), block_); }
    // The first field of the saved position: the reader position it returns to.
    static uint32_t SavedPosOf(const SaveArea &area) {
        uint32_t position;
        std::memcpy(&position, area.data(), sizeof position);
        return position;
    }

    void ScriptBreaks(const std::vector<uint32_t> &results) {
        breakResults_.assign(results.begin(), results.end());
    }
    const FileInfo &info() const { return info_; }
    swhost::MemoryHostFile &file() { return *file_; }
    // The lines written since the last call of this.
    Lines TakeLines() {
        Lines taken;
        taken.swap(lines_);
        return taken;
    }

private:
    class Scope {
    public:
        explicit Scope(DirectSession *session) : previous_(Current()) { Current() = session; }
        ~Scope() { Current() = previous_; }

    private:
        DirectSession *previous_;
    };
    static DirectSession *&Current() {
        thread_local DirectSession *current = nullptr;
        return current;
    }
    static void Log(const std::string &line) {
        if (Current() != nullptr) Current()->lines_.push_back(line);
    }
    static std::string Numbers(std::initializer_list<int32_t> values) {
        std::string text;
        for (int32_t value : values) text += " " + std::to_string(value);
        return text;
    }

    static void SW_CALL OnChar(int32_t c, uint32_t, uint32_t) { Log("OutChar" + Numbers({c})); }
    static void SW_CALL OnSpecial(int32_t c, uint32_t, uint32_t) { Log("OutSpecial" + Numbers({c})); }
    static void SW_CALL OnCharSize(int32_t s, uint32_t, uint32_t) { Log("OutCharSize" + Numbers({s})); }
    static void SW_CALL OnTabStop(const TabStopRecord *stop, uint32_t, uint32_t) {
        Log("OutTabStop" + Numbers({stop->kind, stop->fillChar, stop->zero, stop->position}));
    }
    static uint32_t SW_CALL OnBreak(int32_t kind, int32_t zero, uint32_t, uint32_t) {
        Log("OutBreak" + Numbers({kind, zero}));
        DirectSession *session = Current();
        if (session == nullptr || session->breakResults_.empty()) return 0;
        const uint32_t result = session->breakResults_.front();
        session->breakResults_.pop_front();
        return result;
    }
    static void SW_CALL OnSectionStart(int32_t a, int32_t b, int32_t c, uint32_t, uint32_t) {
        Log("OutSectionStart" + Numbers({a, b, c}));
    }
    static void SW_CALL OnFontChange(int32_t f, uint32_t, uint32_t) { Log("OutFontChange" + Numbers({f})); }
    static void SW_CALL OnSpacing(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t, uint32_t) {
        Log("OutSpacing" + Numbers({a, b, c, d}));
    }
    static void SW_CALL OnFontTableStart(uint32_t, uint32_t) { Log("OutFontTableStart"); }
    static void SW_CALL OnFontTableEntry(int32_t f, int32_t one, const char *name, uint32_t, uint32_t) {
        Log("OutFontTableEntry" + Numbers({f, one}) + " \"" + swhost::EscapeTraceName(name) + "\"");
    }
    static void SW_CALL OnFontTableEnd(uint32_t, uint32_t) { Log("OutFontTableEnd"); }
    static void SW_CALL OnSetting(int32_t s, int32_t a, int32_t b, int32_t c, uint32_t, uint32_t) {
        Log("OutSetting" + Numbers({s, a, b, c}));
    }

    template <typename Fn>
    void Install(int16_t number, Fn fn) {
        VwSetSoRtn(number, reinterpret_cast<SwRoutine>(fn), block_);
    }
    void Attach() {
        VwLocalUp(file_->get(), &reader_, block_);
        Install(SW_OUT_CHAR, &OnChar);
        Install(SW_OUT_SPECIAL, &OnSpecial);
        Install(SW_OUT_CHAR_SIZE, &OnCharSize);
        Install(SW_OUT_TAB_STOP, &OnTabStop);
        Install(SW_OUT_BREAK, &OnBreak);
        Install(SW_OUT_SECTION_START, &OnSectionStart);
        Install(SW_OUT_FONT_CHANGE, &OnFontChange);
        Install(SW_OUT_SPACING, &OnSpacing);
        Install(SW_OUT_FONT_TABLE_START, &OnFontTableStart);
        Install(SW_OUT_FONT_TABLE_ENTRY, &OnFontTableEntry);
        Install(SW_OUT_FONT_TABLE_END, &OnFontTableEnd);
        Install(SW_OUT_SETTING, &OnSetting);
        VwSetUser(swhost::kUser1, swhost::kUser2, block_);
    }
    void Detach() {
        HostFile *file = nullptr;
        VwLocalDown(reader_, &file);
        reader_ = nullptr;
    }

    std::unique_ptr<swhost::MemoryHostFile> file_;
    ProcBlock *block_ = nullptr;
    StreamBuffer *reader_ = nullptr;
    FileInfo info_{};
    std::deque<uint32_t> breakResults_;
    Lines lines_;
};

}  // namespace swtest
