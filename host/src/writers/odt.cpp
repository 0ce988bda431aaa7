// The odt output: an OpenDocument text package (docs/format-odt.md). The
// paragraphs go to libodfgen's generator through the librevenge adapter;
// the generator keeps the document and writes its XML streams at the end,
// which go into the zip package with the manifest.
#include "writer_factories.h"

#ifdef SWHOST_HAVE_ODT
#include "revenge_text.h"
#include "word_processor.h"
#include "xml_events.h"
#include "zip_package.h"

#include <libodfgen/libodfgen.hxx>

#include <array>
#include <cstring>

namespace swhost {

namespace {

class StreamToText final : public OdfDocumentHandler {
public:
    void startDocument() override { xml_.StartDocument(); }
    void endDocument() override {}
    void startElement(const char *name, const librevenge::RVNGPropertyList &attributes) override {
        if (std::strcmp(name, "style:font-face") != 0) {
            xml_.StartElement(name, attributes);
            return;
        }
        // The generator declares a face by name alone; its pitch and family
        // let a word processor that lacks the face choose one like it.
        librevenge::RVNGPropertyList face(attributes);
        const librevenge::RVNGProperty *family = attributes["svg:font-family"];
        if (family == nullptr || attributes["style:font-charset"] != nullptr) { // a symbol face
            xml_.StartElement(name, attributes);
            return;
        }
        const bool fixed = IsFixedPitchName(family->getStr().cstr());
        face.insert("style:font-family-generic", fixed ? "modern" : "roman");
        face.insert("style:font-pitch", fixed ? "fixed" : "variable");
        xml_.StartElement(name, face);
    }
    void endElement(const char *name) override { xml_.EndElement(name); }
    void characters(const librevenge::RVNGString &text) override { xml_.Characters(text); }
    std::string Take() { return xml_.Take(); }

private:
    XmlText xml_;
};

struct PackageStream {
    OdfStreamType type;
    const char *name;
};
constexpr std::array<PackageStream, 5> kStreams = {{
    {ODF_CONTENT_XML, "content.xml"},
    {ODF_STYLES_XML, "styles.xml"},
    {ODF_SETTINGS_XML, "settings.xml"},
    {ODF_META_XML, "meta.xml"},
    {ODF_MANIFEST_XML, "META-INF/manifest.xml"},
}};

class OdtWriter final : public DocumentWriter {
public:
    OdtWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), paragraphs_(generator_, options), grouper_(paragraphs_, ParagraphRule{options.keepLines, true}) {
        for (size_t i = 0; i < kStreams.size(); ++i)
            generator_.addDocumentHandler(&handlers_[i], kStreams[i].type);
    }

    void Head(const DocumentHead &head) override { grouper_.Head(head); }
    void WriteLine(const Line &line) override { grouper_.WriteLine(line); }
    void End() override {
        grouper_.End(); // the generator writes every stream now
        ZipPackage package;
        package.Add("mimetype", "application/vnd.oasis.opendocument.text", true);
        for (size_t i = 0; i < kStreams.size(); ++i)
            package.Add(kStreams[i].name, handlers_[i].Take());
        package.WriteTo(out_);
        out_.flush();
    }

private:
    std::ostream &out_;
    OdtGenerator generator_;
    std::array<StreamToText, kStreams.size()> handlers_;
    RevengeTextWriter paragraphs_;
    ParagraphGrouper grouper_;
};

std::unique_ptr<Sink> MakeOdtSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<OdtWriter>(out, options));
}

} // namespace

const SinkFactory kOdtSink = &MakeOdtSink;

} // namespace swhost

#else
namespace swhost {
const SinkFactory kOdtSink = nullptr; // no libodfgen or libzip in this build
} // namespace swhost
#endif
