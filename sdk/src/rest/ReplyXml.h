// Reading reply elements: names compared without regard to case, texts
// converted the way the standard decimal conversions do.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <functional>
#include <vector>

bool nameIs(const tinyxml2::XMLElement &element, const char *name);

// Leading blanks, an optional sign, digits up to the first other byte; 0
// when there are none.
int decimalInt(const char *text);
double decimalDouble(const char *text);

// A child element whose text goes into a fixed-width field of the record.
struct TextField {
    const char *name;
    char *field;
    std::size_t width;
};

template <std::size_t N>
TextField textField(const char *name, char (&field)[N]) {
    return TextField{name, field, N};
}

// Visits the child elements of parent in document order, passing over those
// without text: visit(child, its text).
template <class Visit>
void forEachChildWithText(const tinyxml2::XMLElement &parent, Visit visit) {
    for (const tinyxml2::XMLElement *child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (const char *text = child->GetText()) visit(*child, text);
    }
}

// Copies the text of every child whose name matches a field into that field;
// a repeated element overwrites it.
void copyTextFields(const tinyxml2::XMLElement &parent, const TextField *fields, std::size_t count);

// What an operation does with a child of "Response" that is not a status
// element.
using ElementReader = std::function<void(const tinyxml2::XMLElement &)>;

// A reply element whose children fill text fields: elementName's children
// go into the fields, other elements are passed over.
ElementReader fieldsElementReader(const char *elementName, std::vector<TextField> fields);

// A reply element whose own text fills one field.
ElementReader textElementReader(TextField field);
