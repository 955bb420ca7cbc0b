// What happened in the simulator, as numbered events for the console's
// event stream. Keeps the latest events only; a reader that fell further
// behind is told by a "gap" event and reloads its pages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quilvo_sim {

struct FeedEvent {
    std::uint64_t id;  // from 1, one more for each event
    std::string kind;  // "request", "message", "call", "callback", "subAccount", "billRecord",
                       // "faults", "gap"
    nlohmann::json data;
};

class EventFeed {
public:
    void publish(std::string kind, nlohmann::json data);

    // Events with an id above `after`, waiting up to `wait` for the first;
    // empty when none came or wake() was called. When some of them are no
    // longer kept, a "gap" event standing for them comes first.
    std::vector<FeedEvent> waitAfter(std::uint64_t after, std::chrono::milliseconds wait);
    std::uint64_t lastId() const;

    // Lets every waiter return now, e.g. to see that its stream is closing.
    void wake();

private:
    std::vector<FeedEvent> after(std::uint64_t id) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FeedEvent> m_events;
    std::uint64_t m_lastId = 0;
    std::uint64_t m_wakes = 0;
};

}  // namespace quilvo_sim
