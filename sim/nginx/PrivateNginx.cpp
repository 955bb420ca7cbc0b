/*
 * Runs nginx as a child process tracked by its process id. start() picks ports, has the caller
 * turn them into a configuration, spawns the binary and polls until each port accepts a
 * connection; a failed attempt is stopped and retried with new ports. The destructor calls stop(),
 * which asks nginx to end and forces it if that takes too long. nginx has to stay in the
 * foreground, since the exit of the spawned process counts as a failed start.
 */
#include "nginx/PrivateNginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

extern char **environ;

namespace quilvo_nginx {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    int port = -1;
    // Port 0 lets the kernel choose, and getsockname reads its choice back into address.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool acceptsOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string findNginx() {
    for (const char *path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

PrivateNginx::PrivateNginx(std::string binary, std::filesystem::path dir)
    : m_binary(std::move(binary)), m_dir(std::move(dir)) {}

PrivateNginx::~PrivateNginx() { stop(); }

bool PrivateNginx::start(int count, const ConfigFor &configFor, std::string &why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_ports.clear();
        for (int i = 0; i < count; ++i) m_ports.push_back(freeLoopbackPort());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before nginx reads it.
        std::ofstream(m_dir / "nginx.conf") << configFor(m_ports);
        if (launch() && waitUntilServing()) return true;
        stop();
    }
    std::ifstream log(m_dir / "error.log");
    why = "nginx did not start:\n" + std::string(std::istreambuf_iterator<char>(log), {});
    return false;
}

bool PrivateNginx::launch() {
    std::vector<std::string> args = {m_binary,
                                     "-p",
                                     m_dir.string() + "/",
                                     "-c",
                                     (m_dir / "nginx.conf").string(),
                                     "-e",
                                     (m_dir / "error.log").string()};
    std::vector<char *> argv;
    // argv points into args, so args must neither grow nor change until the spawn; the null
    // pointer ends the list.
    for (auto &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return posix_spawn(&m_pid, m_binary.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

// Not a moment after nginx has given up.
bool PrivateNginx::waitUntilServing() {
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        // Reaping an exited child and clearing m_pid here keeps stop() from signalling an id the
        // system may have reused.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        bool all = true;
        for (const int port : m_ports) all = all && acceptsOn(port);
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void PrivateNginx::stop() {
    // kill() with -1 would signal every process this user may signal, so that value must not get
    // past here.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Once the loop has reaped the child, this waitpid returns -1 rather than 0 and SIGKILL is
    // skipped.
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

}  // namespace quilvo_nginx
