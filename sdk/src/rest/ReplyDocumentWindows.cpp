#include <mutex>
#include <vector>

#include "rest/ReplyDocument.h"

namespace {

// As many idle documents as a busy host keeps; more are freed when they
// come back. At process exit no other thread runs any more on Windows, so
// the pool may go with the library.
constexpr std::size_t kKept = 16;

struct TPool {
    TPool() { idle.reserve(kKept); }  // so that a returning document never allocates
    std::mutex mutex;
    std::vector<std::unique_ptr<tinyxml2::XMLDocument>> idle;
};

TPool &pool() {
    static TPool instance;
    return instance;
}

}  // namespace

TReplyDocument::TReplyDocument() {
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        if (!pool().idle.empty()) {
            m_own = std::move(pool().idle.back());
            pool().idle.pop_back();
        }
    }
    if (!m_own) m_own = std::make_unique<tinyxml2::XMLDocument>();
    m_doc = m_own.get();
}

TReplyDocument::~TReplyDocument() {
    m_doc->Clear();
    std::lock_guard<std::mutex> lock(pool().mutex);
    if (pool().idle.size() < kKept) pool().idle.push_back(std::move(m_own));
}
