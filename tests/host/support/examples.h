// The project's example documents, and the text of the HTML that readers of
// the outputs give back, for comparing with what the filter says.
#ifndef SWTEST_EXAMPLES_H
#define SWTEST_EXAMPLES_H

#include "document_source.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swtest {

// examples/NAME.swsrc composed into the document it describes.
inline std::vector<uint8_t> ExampleDocument(const std::string &name) {
    std::ifstream source(std::string(SWTEST_SOURCE_DIR) + "/examples/" + name + ".swsrc");
    const std::string text((std::istreambuf_iterator<char>(source)), {});
    return swdoc::ComposeDocument(text).Build();
}

// The text of HTML: every tag left out, the four entities a writer uses for
// text decoded.
inline std::string TextOfHtml(std::string_view html) {
    std::string text;
    for (size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            text += html[at++];
            continue;
        }
        const size_t end = html.find('>', at);
        at = end == std::string_view::npos ? html.size() : end + 1;
    }
    for (const auto &[entity, character] :
         {std::pair<std::string, std::string>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, entity.size(), character);
    return text;
}

} // namespace swtest

#endif
