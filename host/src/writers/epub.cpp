// The epub output: an EPUB 3 book (docs/format-epub.md). The paragraphs go
// to libepubgen's generator through the librevenge adapter; the generator
// keeps the document and hands its files to the package at the end, which
// puts them in a zip with the mimetype first.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_EPUB
#include "../common/hex_digits.h"
#include "revenge_text.h"
#include "xml_events.h"
#include "zip_package.h"

#include <libepubgen/libepubgen.h>

#include <string>
#include <vector>

namespace swhost {

namespace {

class ZipEpubPackage final : public libepubgen::EPUBPackage {
public:
    void openXMLFile(const char *name) override {
        Open(name);
        xml_.StartDocument();
    }
    void openElement(const char *name, const librevenge::RVNGPropertyList &attributes) override {
        xml_.StartElement(name, attributes);
    }
    void closeElement(const char *name) override { xml_.EndElement(name); }
    void insertCharacters(const librevenge::RVNGString &characters) override { xml_.Characters(characters); }
    void closeXMLFile() override { Close(xml_.Take()); }

    void openCSSFile(const char *name) override { Open(name); }
    void insertRule(const librevenge::RVNGString &selector, const librevenge::RVNGPropertyList &properties) override {
        content_ += selector.cstr();
        content_ += " {";
        librevenge::RVNGPropertyList::Iter property(properties);
        for (property.rewind(); property.next();) {
            if (property.child() != nullptr || property() == nullptr)
                continue;
            content_ += ' ';
            content_ += property.key();
            content_ += ": ";
            content_ += property()->getStr().cstr();
            content_ += ';';
        }
        content_ += " }\n";
    }
    void closeCSSFile() override { Close(std::move(content_)); }

    void openBinaryFile(const char *name) override { Open(name); }
    void insertBinaryData(const librevenge::RVNGBinaryData &data) override {
        content_.append(reinterpret_cast<const char *>(data.getDataBuffer()), data.size());
    }
    void closeBinaryFile() override { Close(std::move(content_)); }

    void openTextFile(const char *name) override { Open(name); }
    void insertText(const librevenge::RVNGString &characters) override { content_ += characters.cstr(); }
    void insertLineBreak() override { content_ += '\n'; }
    void closeTextFile() override { Close(std::move(content_)); }

    // The files, "mimetype" first and stored, as EPUB readers look for it.
    void WriteTo(std::ostream &out) {
        MakeReproducible();
        ZipPackage package;
        package.Add("mimetype", "application/epub+zip", true);
        for (File &file : files_)
            if (file.name != "mimetype")
                package.Add(file.name, std::move(file.content));
        files_.clear();
        package.WriteTo(out);
    }

private:
    struct File {
        std::string name, content;
    };

    // The generator names the book by a random identifier and stamps it
    // with the time it was made; the same document is to give the same
    // bytes, so the identifier is made from the book's text and the stamp
    // is the zip members' fixed time.
    void MakeReproducible() {
        uint64_t low = 0xcbf29ce484222325u, high = 0x84222325cbf29ce4u; // FNV-1a, two seeds
        for (const File &file : files_)
            if (file.name.find("sections/") != std::string::npos)
                for (const char c : file.content) {
                    low = (low ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
                    high = (high ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
                }
        std::string stable;
        for (const uint64_t half : {high, low})
            for (int shift = 60; shift >= 0; shift -= 4)
                stable += kHexDigits[(half >> shift) & 0xF];
        stable = stable.substr(0, 8) + "-" + stable.substr(8, 4) + "-" + stable.substr(12, 4) + "-" +
                 stable.substr(16, 4) + "-" + stable.substr(20, 12);
        std::string random;
        for (const File &file : files_) {
            if (file.name.size() < 4 || file.name.compare(file.name.size() - 4, 4, ".opf") != 0)
                continue;
            const std::string open = "<dc:identifier id=\"unique-identifier\">";
            const size_t at = file.content.find(open);
            const size_t end = at == std::string::npos ? at : file.content.find('<', at + open.size());
            if (end != std::string::npos)
                random = file.content.substr(at + open.size(), end - at - open.size());
        }
        const std::string modified = "<meta property=\"dcterms:modified\">";
        for (File &file : files_) {
            if (!random.empty())
                for (size_t at; (at = file.content.find(random)) != std::string::npos;)
                    file.content.replace(at, random.size(), stable);
            const size_t at = file.content.find(modified);
            if (at != std::string::npos && file.content.compare(at + modified.size() + 19, 2, "Z<") == 0)
                file.content.replace(at + modified.size(), 20, "1980-01-01T12:00:00Z");
        }
    }
    void Open(const char *name) {
        name_ = name;
        content_.clear();
    }
    void Close(std::string content) { files_.push_back({std::move(name_), std::move(content)}); }

    XmlText xml_;
    std::string name_, content_;
    std::vector<File> files_;
};

class EpubWriter final : public DocumentWriter {
public:
    EpubWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), generator_(&package_, 30), paragraphs_(generator_, options, RevengeTextWriter::kFieldsAsText),
          grouper_(paragraphs_, ParagraphRule{options.keepLines, true}) {
        // One book file: the document has no chapters to split at.
        generator_.setOption(libepubgen::EPUB_GENERATOR_OPTION_SPLIT, libepubgen::EPUB_SPLIT_METHOD_NONE);
    }

    void Head(const DocumentHead &head) override { grouper_.Head(head); }
    void WriteLine(const Line &line) override { grouper_.WriteLine(line); }
    void End() override {
        grouper_.End(); // the generator hands the package every file now
        package_.WriteTo(out_);
        out_.flush();
    }

private:
    std::ostream &out_;
    ZipEpubPackage package_;
    libepubgen::EPUBTextGenerator generator_;
    RevengeTextWriter paragraphs_;
    ParagraphGrouper grouper_;
};

std::unique_ptr<Sink> MakeEpubSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<EpubWriter>(out, options));
}

} // namespace

const SinkFactory kEpubSink = &MakeEpubSink;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kEpubSink = nullptr; // no libepubgen or libzip in this build
} // namespace swhost
#endif
