#include "BatchProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace quilvo_cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kBarInterval = std::chrono::milliseconds(100);
constexpr auto kLineInterval = std::chrono::seconds(1);

constexpr int kLeastBarWidth = 10;

int terminalColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

std::string duration(double seconds) {
    // 125.4 seconds give 2:05; hours are not split off, so 3700 seconds give 61:40.
    long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

BatchProgress::BatchProgress(int total, bool terminal) : m_total(total), m_terminal(terminal) {}

void BatchProgress::count(RowState state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_done;
    if (state != RowState::kAccepted) ++m_failed;
    showLocked(false);
}

void BatchProgress::note(const std::string &line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drawn) std::cerr << "\r\033[K";
    std::cerr << line << "\n";
    m_drawn = false;
    // On a terminal the bar just wiped is redrawn at once; plain output keeps to its interval.
    showLocked(m_terminal);
}

void BatchProgress::finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    showLocked(true);
    if (m_drawn) std::cerr << "\n";
    m_drawn = false;
    std::cerr.flush();
}

std::string BatchProgress::textLocked() const {
    double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    double rate = seconds > 0 ? m_done / seconds : 0;
    char figures[160];
    std::snprintf(figures, sizeof figures, "%d/%d sent, %d failed, %.1f/s, %s left", m_done,
                  m_total, m_failed, rate,
                  rate > 0 ? duration((m_total - m_done) / rate).c_str() : "?");
    if (!m_terminal) return std::string("quilvo: ") + figures;
    // Within the terminal's width, the last column left free: a line that
    // fills it wraps on some terminals, and "\r" then redraws only its end.
    const int room = terminalColumns() - 1;
    const int length = static_cast<int>(std::strlen(figures));
    const int width = std::min(kBarWidth, room - length - 3);
    if (width < kLeastBarWidth) return std::string(figures).substr(0, std::max(room, 0));
    int filled = m_total > 0 ? m_done * width / m_total : width;
    return "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '-') + "] " + figures;
}

// Nothing to send draws nothing: a rerun of a finished batch shows no bar.
void BatchProgress::showLocked(bool force) {
    if (m_total == 0) return;
    Clock::time_point now = Clock::now();
    if (!force && now - m_shown < (m_terminal ? kBarInterval : kLineInterval)) return;
    m_shown = now;
    if (m_terminal) {
        std::cerr << "\r\033[K" << textLocked() << std::flush;
        m_drawn = true;
    } else {
        std::cerr << textLocked() << std::endl;
    }
}

}  // namespace quilvo_cli
