// Debian's chromium, headless, driven over its DevTools protocol through a
// pair of pipes (--remote-debugging-pipe): no port, no WebSocket library.
//
//   HeadlessChromium browser;
//   if (!browser.start(why)) GTEST_SKIP() << why;
//   std::string session = browser.open("http://127.0.0.1:1234/");
//   json value = browser.evaluate(session, "document.title");
//
// Header-only. Every read is bounded; the destructor ends the browser.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Owns one browser process, its two pipes and its profile directory. Commands and replies are JSON
// texts that each end in a zero byte; call() sends one and reads until the reply with the same id
// arrives, and the page methods are built on it. The id counter and the read buffer have no lock,
// so use an object from one thread at a time. start() must have succeeded before the other
// commands are used.
class HeadlessChromium {
public:
    using json = nlohmann::json;

    HeadlessChromium() = default;
    ~HeadlessChromium() { stop(); }
    // A copy would close the same descriptors, reap the same child and delete the same profile a
    // second time.
    HeadlessChromium(const HeadlessChromium &) = delete;
    HeadlessChromium &operator=(const HeadlessChromium &) = delete;

    // QUILVO_CHROMIUM if set, else chromium or chromium-browser on PATH; empty when none.
    static std::string find() {
        // The setting is returned as given, without the executable check made for PATH; an empty
        // value counts as unset.
        if (const char *setting = std::getenv("QUILVO_CHROMIUM"); setting && *setting) {
            return setting;
        }
        const char *path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            for (const char *name : {"chromium", "chromium-browser"}) {
                std::filesystem::path candidate = std::filesystem::path(dir) / name;
                if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
            }
        }
        return "";
    }

    bool start(std::string &why) {
        std::string binary = find();
        if (binary.empty()) {
            why = "no chromium on PATH (apt-get install chromium, or set QUILVO_CHROMIUM)";
            return false;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quilvo-chromium-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string.
        if (mkdtemp(pattern.data()) == nullptr) {
            why = "no temporary profile directory";
            return false;
        }
        // Set only once the directory exists, so stop() deletes nothing that was not created here.
        m_profile = pattern;
        return spawn(binary, why);
    }

    // A new tab at `url`; returns the session id that evaluate() takes.
    std::string open(const std::string &url) {
        json target = call("Target.createTarget", {{"url", url}});
        // With flatten the tab's messages travel over the same pipe, marked by a top-level
        // sessionId, which is what call() writes. If either command fails, the session id comes
        // back empty.
        json attached = call("Target.attachToTarget",
                             {{"targetId", target.value("targetId", "")}, {"flatten", true}});
        return attached.value("sessionId", "");
    }

    // The value of a JavaScript expression in the page (promises awaited).
    json evaluate(const std::string &session, const std::string &expression) {
        json result = call(
            "Runtime.evaluate",
            {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, session);
        // A failed or timed-out command has no "result", and undefined has no "value"; both come
        // back as JSON null.
        return result.contains("result") ? result["result"].value("value", json()) : json();
    }

    // Polls `expression` until it is true, for at most `limit`.
    bool waitUntil(const std::string &session, const std::string &expression,
                   std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Only a real JavaScript true counts: 1 or a non-empty string does not end the wait,
            // and neither does a failed evaluation, which gives null.
            if (evaluate(session, expression) == json(true)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // PNG bytes of what the tab shows.
    std::string screenshot(const std::string &session) {
        json shot = call("Page.captureScreenshot", {{"format", "png"}}, session);
        // The protocol delivers the image as base64 text, and it is returned in that form,
        // undecoded; empty on failure.
        return shot.value("data", "");
    }

    // One DevTools command; its "result", or an empty object on error or timeout.
    json call(const std::string &method, const json &params, const std::string &session = "") {
        json message = {{"id", ++m_lastId}, {"method", method}, {"params", params}};
        // Without a session id the command goes to the browser itself, as the Target commands
        // need.
        if (!session.empty()) message["sessionId"] = session;
        std::string text = message.dump();
        // The zero byte ends the message. It cannot occur earlier, because dump() escapes control
        // characters inside strings.
        text.push_back('\0');
        if (!writeAll(text)) return json::object();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string reply;
            if (!readMessage(reply, deadline)) break;
            // Parsing without exceptions turns bad text into a discarded value, which is no object
            // and is skipped.
            json doc = json::parse(reply, nullptr, false);
            // Events carry no id and read as 0, which no command uses since ids start at 1. They
            // are dropped here, as are late replies to commands that timed out earlier.
            if (doc.is_object() && doc.value("id", 0) == m_lastId) {
                return doc.contains("result") ? doc["result"] : json::object();
            }
        }
        return json::object();
    }

    void stop() {
        // The order matters: the close command needs the pipe still open, and the profile is
        // removed only after the browser, which writes into it, has ended. Every step resets what
        // it released, so a second call does nothing.
        if (m_pid > 0) {
            if (m_toBrowser >= 0) {
                std::string closing = json{{"id", ++m_lastId}, {"method", "Browser.close"}}.dump();
                closing.push_back('\0');
                writeAll(closing);
            }
            reap();
        }
        closeFd(m_toBrowser);
        closeFd(m_fromBrowser);
        if (!m_profile.empty()) {
            std::error_code ignored;
            // The form with an error code reports failure without throwing, as this also runs from
            // the destructor.
            std::filesystem::remove_all(m_profile, ignored);
            m_profile.clear();
        }
    }

private:
    static void closeFd(int &fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    std::vector<std::string> arguments(const std::string &binary) const {
        std::vector<std::string> args = {binary,
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--remote-debugging-pipe",
                                         "--window-size=1200,1600",
                                         "--user-data-dir=" + m_profile};
        // Chromium refuses to start as root with its sandbox on.
        if (geteuid() == 0) args.push_back("--no-sandbox");
        args.push_back("about:blank");
        return args;
    }

    // The browser reads commands on fd 3 and writes replies on fd 4.
    bool spawn(const std::string &binary, std::string &why) {
        int commands[2], replies[2];
        // Close-on-exec keeps the parent's pipe ends out of the browser. If it inherited the write
        // end of its own command pipe, it would never see end of file there.
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) {
            why = "no pipes";
            return false;
        }
        // The argument strings are built before fork because allocating memory in the child is not
        // async-signal-safe; argv only points into args, which must stay alive and unchanged.
        std::vector<std::string> args = arguments(binary);
        std::vector<char *> argv;
        for (auto &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::string logPath = m_profile + "/chromium.log";
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here on; high numbers first so
            // the pipes never sit on 3 or 4 when they are moved there.
            int in = fcntl(commands[0], F_DUPFD, 10), out = fcntl(replies[1], F_DUPFD, 10);
            // The copy made by dup2 stays open across exec. Had the read end already been 3,
            // dup2(3, 3) would change nothing and leave close-on-exec set, so exec would close it;
            // the detour through 10 and up avoids that.
            dup2(in, 3);
            dup2(out, 4);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execv(argv[0], argv.data());
            // Reached only when execv fails; _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        // The parent must drop the child's ends: while it held the reply pipe's write end, a dead
        // browser would never show up as end of file.
        close(commands[0]);
        close(replies[1]);
        if (log >= 0) close(log);
        // Stored before the fork result is checked, so that stop() closes them after a failed fork
        // too.
        m_toBrowser = commands[1];
        m_fromBrowser = replies[0];
        if (m_pid < 0) {
            why = "fork failed";
            return false;
        }
        // This applies to the whole process. Writing to a closed pipe then returns an error, which
        // writeAll() reports as false.
        signal(SIGPIPE, SIG_IGN);  // a browser that died must not take the test with it
        return true;
    }

    bool writeAll(const std::string &text) {
        size_t sent = 0;
        while (sent < text.size()) {
            // A pipe may take only part of a long message, so the loop continues from what was
            // sent.
            ssize_t n = write(m_toBrowser, text.data() + sent, text.size() - sent);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    bool readMessage(std::string &message, std::chrono::steady_clock::time_point deadline) {
        while (true) {
            // The buffer is searched before polling, since one read can bring several messages or
            // part of one. After reading "A", a zero byte and "B", this call returns "A" and "B"
            // waits for the rest of its text.
            size_t end = m_buffer.find('\0');
            if (end != std::string::npos) {
                message = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fromBrowser, POLLIN, 0};
            // Zero means the time ran out and a negative value an error; either ends the read, and
            // any partial message stays buffered.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[65536];
            ssize_t n = read(m_fromBrowser, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Waits a bounded time for the browser to close, then ends it.
    void reap() {
        // 100 tries of 50 ms give the browser about five seconds to leave by itself.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGKILL);
        // This wait has no time limit because SIGKILL cannot be caught or ignored.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    // -1 stands for no child. It must never reach kill(), where it would address every process the
    // user may signal; hence the check in stop().
    pid_t m_pid = -1;
    int m_toBrowser = -1, m_fromBrowser = -1;
    int m_lastId = 0;
    std::string m_buffer;
    std::string m_profile;
};

}  // namespace testing_support
