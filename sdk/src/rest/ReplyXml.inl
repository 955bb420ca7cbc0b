// Template part of ReplyXml.h.
#pragma once

#include <tinyxml2.h>

template <class Visit>
void forEachChildWithText(const tinyxml2::XMLElement &parent, Visit visit) {
    for (const tinyxml2::XMLElement *child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (const char *text = child->GetText()) visit(*child, text);
    }
}
