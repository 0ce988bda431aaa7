// Which lines of the filter's stream are those of a running header, footer
// or text block: the texts read from the file (swhost/running_texts.h),
// decoded as the filter sends them, are matched against the lines in order.
#ifndef SWHOST_RUNNING_TEXT_MATCHER_H
#define SWHOST_RUNNING_TEXT_MATCHER_H

#include "swhost/code_page.h"
#include "swhost/document.h"
#include "swhost/running_texts.h"

#include <string>
#include <vector>

namespace swhost {

class RunningTextMatcher {
public:
    explicit RunningTextMatcher(std::vector<RunningText> texts) : texts_(std::move(texts)) {}

    // The texts as the lines will carry them, in the document's characters.
    void Decode(const CharDecoder &decoder);

    struct Match {
        bool matched = false;
        RunningTextKind kind = RunningTextKind::kHeader;
        bool first = false; // the text's first line
    };
    // Whether `line` (a whole line, or the first part of one) is the next
    // line of a running text. `afterHardEnd`: the line before it ended with
    // a hard paragraph end, as a definition ends the line it stands in;
    // `atStart`: no line of text came before.
    Match Next(const Line &line, bool afterHardEnd, bool atStart);
    // A blank line inside an open text belongs to it.
    bool InText() const { return open_; }
    bool empty() const { return next_ >= expected_.size() && !open_; }

private:
    struct Expected {
        RunningTextKind kind;
        std::string text; // lines separated by '\n', fields as kFieldMark and their code
        size_t start;     // of its first line
    };
    static constexpr size_t kLookAhead = 4;
    bool Matches(const Line &line, const Expected &want, size_t at) const;
    Match Advance(size_t at, bool first);
    std::vector<RunningText> texts_;
    std::vector<Expected> expected_;
    size_t next_ = 0;   // the text to look for
    bool open_ = false; // the lines of expected_[next_] are arriving
    bool justEnded_ = false; // the line before ended a text
    size_t at_ = 0;     // where in it the next line starts
    mutable size_t matchedEnd_ = 0; // where the last match ended
};

} // namespace swhost

#endif
