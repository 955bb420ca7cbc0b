// The document a reply is parsed into, cleared after each walk so that its
// node pools serve the next reply: one per thread on POSIX systems, where a
// thread-local object is destroyed safely; handed out from a small shared
// pool on Windows, where one with a destructor is not while threads come
// and go.
#pragma once

#include <tinyxml2.h>

#include <memory>

class TReplyDocument {
public:
    TReplyDocument();
    ~TReplyDocument();
    TReplyDocument(const TReplyDocument &) = delete;
    TReplyDocument &operator=(const TReplyDocument &) = delete;
    tinyxml2::XMLDocument *operator->() { return m_doc; }

private:
    // The document, when this walk owns it.
    std::unique_ptr<tinyxml2::XMLDocument> m_own;
    tinyxml2::XMLDocument *m_doc;
};
