// How a batch shows its course on stderr: a bar redrawn in place on a
// terminal (done, failed, rate, time left), plain lines at most once a
// second otherwise; a row's failure is a line of its own either way.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "Journal.h"

namespace quilvo_cli {

class BatchProgress {
public:
    BatchProgress(int total, bool terminal);
    // A row's call ended in state; safe from any thread.
    void count(RowState state);
    // A line that must not be drawn over.
    void note(const std::string &line);
    // The last state, and the terminal's line ended.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    void showLocked(bool force);
    std::string textLocked() const;

    std::mutex m_mutex;
    const int m_total;
    const bool m_terminal;
    int m_done = 0;
    int m_failed = 0;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_shown{};
    bool m_drawn = false;  // the bar is on the terminal's last line
};

}  // namespace quilvo_cli
