#include "running_text_matcher.h"

#include <utility>

namespace swhost {

namespace {

constexpr char kFieldMark = '\x1B'; // never a glyph: control bytes decode to their pictures
constexpr char kLineEnd = '\n';

bool IsFieldLetter(char c, int32_t *code) {
    switch (c) {
    case 'p': case 'P':
        *code = SW_SPECIAL_PAGE_NUMBER;
        return true;
    case 'd': case 'D':
        *code = SW_SPECIAL_DATE;
        return true;
    case 't': case 'T':
        *code = SW_SPECIAL_TIME;
        return true;
    default:
        return false;
    }
}

// The bytes of a text as the filter sends them: a zero byte ends a line,
// '%p', '%d', '%t' are fields, a font code '%[..]' closed within five bytes
// sends no character; any other '%' is a character.
std::string DecodeText(const CharDecoder &decoder, const std::string &bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '\0') {
            out += kLineEnd;
            continue;
        }
        int32_t code = 0;
        if (c == '%' && at + 1 < bytes.size() && IsFieldLetter(bytes[at + 1], &code)) {
            out += kFieldMark;
            out += static_cast<char>(code);
            ++at;
            continue;
        }
        if (c == '%' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            const size_t close = bytes.find(']', at + 2);
            if (close != std::string::npos && close <= at + 6) {
                at = close;
                continue;
            }
        }
        out += decoder.Decode(static_cast<unsigned char>(c));
    }
    return out;
}

} // namespace

void RunningTextMatcher::Decode(const CharDecoder &decoder) {
    expected_.clear();
    for (const RunningText &text : texts_) {
        Expected decoded{text.kind, DecodeText(decoder, text.bytes), 0};
        while (decoded.start < decoded.text.size() && decoded.text[decoded.start] == kLineEnd)
            ++decoded.start;
        // A text of empty lines sends no line to match.
        if (decoded.start < decoded.text.size())
            expected_.push_back(std::move(decoded));
    }
    texts_.clear();
}

// The line's items against the text from `at`, without a copy: the line
// must be all of one line of the text.
bool RunningTextMatcher::Matches(const Line &line, const Expected &want, size_t at) const {
    const std::string &text = want.text;
    for (const LineItem &item : line) {
        switch (item.kind) {
        case ItemKind::kText: {
            const std::string_view part = line.TextOf(item);
            if (text.compare(at, part.size(), part) != 0)
                return false;
            at += part.size();
            break;
        }
        case ItemKind::kField:
            if (at + 2 > text.size() || text[at] != kFieldMark || text[at + 1] != static_cast<char>(item.code))
                return false;
            at += 2;
            break;
        case ItemKind::kTab:
            return false; // a text's tab byte is a character, never the tab code
        case ItemKind::kMark:
            break;
        }
    }
    matchedEnd_ = at;
    return at == text.size() || text[at] == kLineEnd;
}

RunningTextMatcher::Match RunningTextMatcher::Next(const Line &line, bool afterHardEnd, bool atStart) {
    const bool justEnded = std::exchange(justEnded_, false);
    if (next_ >= expected_.size() || line.bodySpace)
        return {};
    if (open_) {
        if (Matches(line, expected_[next_], at_))
            return Advance(matchedEnd_, false);
        // The text went on otherwise than the file holds it: given up.
        open_ = false;
        ++next_;
    }
    // A definition starts at the start of the document or after the hard
    // end it gives the line before, its footer right after its header; a
    // text block anywhere. A text whose lines never came (the filter may
    // run a short one into the next) is passed over for one of the next few.
    for (size_t ahead = 0; ahead < kLookAhead && next_ + ahead < expected_.size(); ++ahead) {
        const Expected &want = expected_[next_ + ahead];
        const bool mayStart = want.kind == RunningTextKind::kTextBlock || afterHardEnd || atStart ||
                              (want.kind == RunningTextKind::kFooter && justEnded && ahead == 0);
        if (mayStart && Matches(line, want, want.start)) {
            next_ += ahead;
            return Advance(matchedEnd_, true);
        }
    }
    return {};
}

RunningTextMatcher::Match RunningTextMatcher::Advance(size_t at, bool first) {
    const Expected &want = expected_[next_];
    Match match{true, want.kind, first};
    while (at < want.text.size() && want.text[at] == kLineEnd)
        ++at;
    if (at >= want.text.size()) {
        open_ = false;
        ++next_;
        justEnded_ = true;
    } else {
        open_ = true;
        at_ = at;
    }
    return match;
}

} // namespace swhost
