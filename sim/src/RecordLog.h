// The newest records of one kind, numbered in arrival order, at most a
// fixed number of them: the simulator runs for days under load, so what it
// shows must not grow without end. Safe from several threads at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace quilvo_sim {

// Which records a page holds: those with an id below `before` (all when
// unset), newest first, at most `limit` of them.
struct PageQuery {
    std::optional<std::uint64_t> before;
    std::size_t limit = 0;
};

template <typename T>
struct RecordPage {
    std::vector<T> entries;    // newest first
    std::size_t matching = 0;  // every kept record the filter takes, this page's and the rest
};

// T has a `std::uint64_t id` member, which add() sets.
template <typename T>
class RecordLog {
public:
    explicit RecordLog(std::size_t keep) : m_keep(std::max<std::size_t>(keep, 1)) {}

    // Numbers the record, keeps it and drops the oldest beyond the bound;
    // returns the record as kept.
    T add(T record) {
        std::lock_guard<std::mutex> lock(m_mutex);
        record.id = m_nextId++;
        m_records.push_back(record);
        if (m_records.size() > m_keep) m_records.pop_front();
        return record;
    }

    std::vector<T> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<T>(m_records.begin(), m_records.end());
    }

    // Drops every record; the numbering goes on, so an id never names two.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records.size();
    }

    // Copies only the page; the rest is counted, never copied.
    template <typename Filter>
    RecordPage<T> page(const PageQuery &query, Filter takes) const {
        RecordPage<T> out;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            if (!takes(*it)) continue;
            ++out.matching;
            if (query.before && it->id >= *query.before) continue;
            if (out.entries.size() < query.limit) out.entries.push_back(*it);
        }
        return out;
    }

private:
    const std::size_t m_keep;
    mutable std::mutex m_mutex;
    std::deque<T> m_records;
    std::uint64_t m_nextId = 0;
};

}  // namespace quilvo_sim
