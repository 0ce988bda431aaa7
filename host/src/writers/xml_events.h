// XML written from the element events the generator libraries call back
// with (libodfgen's document handler, libepubgen's package), into a string.
#ifndef SWHOST_XML_EVENTS_H
#define SWHOST_XML_EVENTS_H

#include "text_forms.h"

#include <librevenge/librevenge.h>

#include <string>

namespace swhost {

class XmlText {
public:
    void StartDocument() { xml_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }
    // Attributes are the list's string values; nested lists are no attributes.
    void StartElement(const char *name, const librevenge::RVNGPropertyList &attributes) {
        CloseStartTag();
        xml_ += '<';
        xml_ += name;
        librevenge::RVNGPropertyList::Iter attribute(attributes);
        for (attribute.rewind(); attribute.next();) {
            if (attribute.child() != nullptr || attribute() == nullptr)
                continue;
            xml_ += ' ';
            xml_ += attribute.key();
            xml_ += "=\"";
            AppendXml(xml_, attribute()->getStr().cstr());
            xml_ += '"';
        }
        startTagOpen_ = true;
    }
    void EndElement(const char *name) {
        if (startTagOpen_) {
            xml_ += "/>";
            startTagOpen_ = false;
            return;
        }
        xml_ += "</";
        xml_ += name;
        xml_ += '>';
    }
    void Characters(const librevenge::RVNGString &text) {
        CloseStartTag();
        AppendXml(xml_, text.cstr());
    }
    std::string Take() { return std::move(xml_); }

private:
    void CloseStartTag() {
        if (startTagOpen_)
            xml_ += '>';
        startTagOpen_ = false;
    }

    std::string xml_;
    bool startTagOpen_ = false;
};

} // namespace swhost

#endif
