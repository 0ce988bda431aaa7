// The shapes of the Tika interface: a document's metadata as JSON, as
// "key","value" lines and as XHTML <meta> tags, and its content as XHTML
// paragraphs; all written as the pieces arrive.
#ifndef SWSERVE_TIKA_CONTENT_H
#define SWSERVE_TIKA_CONTENT_H

#include <swhost/document.h>
#include <swhost/paragraphs.h>

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace swserve {

// Our own metadata keys go under this prefix.
constexpr const char kOwnKeyPrefix[] = "swfilter:";

// Metadata in the order it was added. A key marked as a list is a JSON list
// however many values it holds, so that clients meet one shape.
class Metadata {
public:
    void Add(std::string key, std::string value);
    void AddToList(const std::string &key, std::string value);
    // The JSON members, "key":value,... without the braces.
    std::string JsonMembers() const;
    // One line per key: "key","value"[,"value"...].
    std::string Csv() const;
    // <meta name="key" content="value"/> per value.
    std::string XhtmlMeta() const;
    std::string First(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        std::vector<std::string> values;
        bool list = false;
    };
    Entry &Find(const std::string &key);
    std::vector<Entry> entries_;
};

std::string JsonString(std::string_view text);
std::string XmlEscaped(std::string_view text);

// Writes what it is given into `out` as the inside of a JSON string.
class JsonStringBuffer final : public std::streambuf {
public:
    explicit JsonStringBuffer(std::ostream &out) : out_(out) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override { return out_.flush() ? 0 : -1; }

private:
    std::ostream &out_;
};

// The XHTML page of a document: the metadata in the head, each paragraph a
// <p> (lines kept inside one joined by <br/>), written as they come.
std::unique_ptr<swhost::DocumentWriter> MakeXhtmlWriter(std::ostream &out, const Metadata &metadata);

} // namespace swserve

#endif
