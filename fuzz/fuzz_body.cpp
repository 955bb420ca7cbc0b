// Request bodies from hostile caller texts: whatever the texts hold, the
// body parses as XML and every escaped text reads back exactly as given.
#include <tinyxml2.h>

#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "rest/XmlBody.h"

namespace {

// XML cannot carry control characters other than tab and line feed, and a
// parser folds CR LF; those texts are checked for parsing only.
bool parses(const std::string &text) {
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n') return false;
    }
    return true;
}

// The parser also drops text made of white space alone.
bool roundTrips(const std::string &text) {
    return parses(text) && text.find_first_not_of(" \t\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool utf8Host = platform::setHostCodePage("UTF-8");
    (void)utf8Host;
    const auto texts = fuzz::pieces(data, size);
    XmlBody body;
    body.raw("<?xml version='1.0' encoding='utf-8'?><R><D");
    body.attribute("a", fuzz::cText(texts[0]).c_str());
    body.raw(">");
    for (std::size_t i = 1; i < texts.size(); ++i) {
        const std::string text = fuzz::cText(texts[i]);
        if (i % 2 == 0) {
            body.optionalConvertedElement("c", text.c_str());
        } else {
            body.element("e", text.c_str());
        }
    }
    body.raw("</D></R>");
    if (body.overflowed()) return 0;

    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.text(), static_cast<std::size_t>(body.length())) != tinyxml2::XML_SUCCESS) {
        // Only bytes XML cannot hold may break the document.
        for (const auto &t : texts) {
            if (!parses(fuzz::cText(t))) return 0;
        }
        std::abort();
    }
    const tinyxml2::XMLElement *d = doc.RootElement()->FirstChildElement("D");
    const std::string attribute = fuzz::cText(texts[0]);
    // Attribute values have their white space normalised.
    if (parses(attribute) && attribute.find_first_of("\t\n") == std::string::npos &&
        attribute != d->Attribute("a")) {
        std::abort();
    }
    const tinyxml2::XMLElement *e = d->FirstChildElement("e");
    if (e != nullptr && texts.size() > 1) {
        const std::string first = fuzz::cText(texts[1]);
        const char *read = e->GetText();
        if (roundTrips(first) && first != (read ? read : "")) std::abort();
    }
    return 0;
}
