#include "rest/ReplyDocument.h"

namespace {

tinyxml2::XMLDocument &threadDocument() {
    thread_local tinyxml2::XMLDocument doc;
    return doc;
}

thread_local bool t_inUse = false;

}  // namespace

// A walk that starts while the thread's document is in use (an operation
// run from inside one of the host's callbacks) gets a document of its own.
TReplyDocument::TReplyDocument() {
    if (t_inUse) {
        m_own = std::make_unique<tinyxml2::XMLDocument>();
        m_doc = m_own.get();
    } else {
        m_doc = &threadDocument();
        t_inUse = true;
    }
}

TReplyDocument::~TReplyDocument() {
    m_doc->Clear();
    if (!m_own) t_inUse = false;
}
