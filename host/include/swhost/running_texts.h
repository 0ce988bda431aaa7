// The texts that stand apart from the body: the running header and footer of
// each header/footer definition, and text blocks. The filter sends their
// lines in the stream of the body, and nothing in its calls says where the
// header ends and the footer begins, so the host reads them from the file
// itself, in the one reading that identification makes, and the document
// layer matches the lines that arrive against them in order
// (docs/paragraphs.md, "Running texts").
#ifndef SWHOST_RUNNING_TEXTS_H
#define SWHOST_RUNNING_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace swhost {

// A definition's first text is its page header, its second the footer.
enum class RunningTextKind : uint8_t { kHeader, kFooter, kTextBlock };

// "header", "footer", "text-block": the class names of the outputs.
inline const char *RunningTextName(RunningTextKind kind) {
    return kind == RunningTextKind::kHeader ? "header" : kind == RunningTextKind::kFooter ? "footer" : "text-block";
}

struct RunningText {
    RunningTextKind kind = RunningTextKind::kHeader;
    uint64_t offset = 0; // of its first byte in the file
    // As stored: a zero byte ends a line, '%' starts a field code. Cut at
    // kMaxBytes; the lines past the cut are read as body lines.
    std::string bytes;
};

// Gathers the texts as identification reads them: Begin at the start of a
// text, Byte for each of its bytes, End at its end. It keeps at most
// kMaxTexts texts of at most kMaxBytes each, so that no file makes it grow.
class RunningTextCollector {
public:
    static constexpr size_t kMaxTexts = 256;
    static constexpr size_t kMaxBytes = 4096;

    void Begin(RunningTextKind kind, uint64_t offset) {
        open_ = texts_.size() < kMaxTexts;
        if (open_)
            texts_.push_back({kind, offset, {}});
    }
    void Byte(uint8_t byte) {
        if (open_ && texts_.back().bytes.size() < kMaxBytes)
            texts_.back().bytes.push_back(static_cast<char>(byte));
    }
    void End() { open_ = false; }
    std::vector<RunningText> Take() { return std::move(texts_); }

private:
    std::vector<RunningText> texts_;
    bool open_ = false;
};

} // namespace swhost

#endif
