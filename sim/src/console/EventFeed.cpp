/*
 * Publishers append events under one mutex and notify; readers block in waitAfter until something
 * newer than their id exists.
 */
#include "EventFeed.h"

namespace quilvo_sim {
namespace {

constexpr size_t kKeptEvents = 1000;

}  // namespace

void EventFeed::publish(std::string kind, nlohmann::json data) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({++m_lastId, std::move(kind), std::move(data)});
        if (m_events.size() > kKeptEvents) m_events.pop_front();
    }
    m_changed.notify_all();
}

// The caller holds m_mutex.
std::vector<FeedEvent> EventFeed::after(std::uint64_t id) const {
    std::vector<FeedEvent> out;
    // Kept ids are consecutive, so a jump at the front means loss. With id 5 and a front of 8, the
    // gap event gets id 7 and lost 2, and the loop goes on from 8.
    if (!m_events.empty() && m_events.front().id > id + 1) {
        std::uint64_t lastLost = m_events.front().id - 1;
        out.push_back({lastLost, "gap", {{"lost", lastLost - id}}});
    }
    for (const auto &event : m_events) {
        if (event.id > id) out.push_back(event);
    }
    return out;
}

std::vector<FeedEvent> EventFeed::waitAfter(std::uint64_t after, std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Comparing with the count at entry lets one wake() end every wait in progress.
    std::uint64_t wakes = m_wakes;
    m_changed.wait_for(lock, wait, [&] { return m_lastId > after || m_wakes != wakes; });
    return this->after(after);
}

std::uint64_t EventFeed::lastId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastId;
}

void EventFeed::wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_wakes;
    }
    m_changed.notify_all();
}

}  // namespace quilvo_sim
