/*
 * Turns the elements of a parsed reply into numbers and fixed-width text fields. The two reader
 * factories return closures that an operation can use as its readElement, and each closure ignores
 * an element whose name differs. A TextField points into the caller's record, so the record must
 * outlive the reader.
 */
#include "rest/ReplyXml.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "text/FixedText.h"

bool nameIs(const tinyxml2::XMLElement &element, const char *name) {
    const char *actual = element.Name();
    return actual != nullptr && strcasecmp(actual, name) == 0;
}

int decimalInt(const char *text) {
    if (text == nullptr) return 0;
    // atoi's result, without its undefined behaviour on overflow.
    long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, "3000000000" arrives here intact and becomes 2147483647; where it
    // has 32, strtol has already stopped at the limit.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double decimalDouble(const char *text) {
    return text == nullptr ? 0.0 : std::strtod(text, nullptr);
}

void copyTextFields(const tinyxml2::XMLElement &parent, const TextField *fields,
                    std::size_t count) {
    forEachChildWithText(parent, [&](const tinyxml2::XMLElement &child, const char *text) {
        for (std::size_t i = 0; i < count; ++i) {
            if (nameIs(child, fields[i].name)) {
                copyField(fields[i].field, fields[i].width, text);
                // Leaves the visitor for this child alone: the first matching entry takes the
                // text, and the walk goes on with the next sibling.
                return;
            }
        }
    });
}

ElementReader fieldsElementReader(const char *elementName, std::vector<TextField> fields) {
    // elementName is kept as a pointer, so its text must live as long as the reader.
    return [elementName, fields = std::move(fields)](const tinyxml2::XMLElement &element) {
        if (nameIs(element, elementName)) copyTextFields(element, fields.data(), fields.size());
    };
}

ElementReader textElementReader(TextField field) {
    return [field](const tinyxml2::XMLElement &element) {
        const char *text = element.GetText();
        if (text != nullptr && nameIs(element, field.name)) {
            copyField(field.field, field.width, text);
        }
    };
}
