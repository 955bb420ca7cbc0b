// A PostgreSQL server of a test's own: a cluster made with initdb in a
// fresh temporary folder, its Unix socket there (and, when asked, a
// loopback port that takes passwords), started, restarted and stopped with
// pg_ctl, removed at the end. Run as root, the server runs as the
// `postgres` user, as PostgreSQL insists; no system service is touched.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace testing_support {

class TempPostgres {
public:
    // binDir: where initdb and pg_ctl are.
    TempPostgres(std::string binDir, bool tcp) : m_bin(std::move(binDir)), m_tcp(tcp) {}
    ~TempPostgres() {
        if (m_started) ctl({"stop", "-m", "immediate"});
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    TempPostgres(const TempPostgres &) = delete;
    TempPostgres &operator=(const TempPostgres &) = delete;

    bool start(std::string &why) {
        char pattern[] = "/tmp/quilvo-pg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return fail(why, "mkdtemp");
        m_dir = pattern;
        if (geteuid() == 0) {
            const passwd *user = getpwnam("postgres");
            if (user == nullptr) return fail(why, "no postgres user to run the server as");
            if (chown(m_dir.c_str(), user->pw_uid, user->pw_gid) != 0) return fail(why, "chown");
        }
        m_port = m_tcp ? freePort() : 5432;
        if (!run({m_bin + "/initdb", "-D", data(), "-U", "quilvo", "--auth-local=trust",
                  "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync"})) {
            return fail(why, "initdb failed; see " + log());
        }
        m_started = ctl({"start", "-w", "-t", "60", "-o", options()});
        return m_started || fail(why, "the server did not start; see " + log());
    }
    // Fast shutdown, then up again: every client connection is cut.
    bool restart() { return ctl({"restart", "-w", "-t", "60", "-m", "fast", "-o", options()}); }
    bool stop() {
        m_started = !ctl({"stop", "-w", "-m", "fast"});
        return !m_started;
    }
    bool startAgain() {
        m_started = ctl({"start", "-w", "-t", "60", "-o", options()});
        return m_started;
    }

    // Over the Unix socket, no password.
    std::string conninfo() const {
        return "host=" + m_dir + " port=" + std::to_string(m_port) + " user=quilvo dbname=postgres";
    }
    int port() const { return m_port; }  // the loopback port with tcp
    const std::string &folder() const { return m_dir; }

private:
    std::string data() const { return m_dir + "/data"; }
    std::string log() const { return m_dir + "/server.log"; }
    std::string options() const {
        return "-c listen_addresses='" + std::string(m_tcp ? "127.0.0.1" : "") +
               "' -c unix_socket_directories='" + m_dir + "' -c port=" + std::to_string(m_port) +
               " -c fsync=off -c max_connections=60";
    }

    bool ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {m_bin + "/pg_ctl", "-D", data(), "-l", log()});
        return run(args);
    }

    // As the postgres user when root; true when it exits 0.
    bool run(std::vector<std::string> args) const {
        if (geteuid() == 0) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!m_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, m_dir.c_str());
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    static int freePort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd, reinterpret_cast<sockaddr *>(&address), size);
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        close(fd);
        return ntohs(address.sin_port);
    }

    static bool fail(std::string &why, const std::string &what) {
        why = what;
        return false;
    }

    const std::string m_bin;
    const bool m_tcp;
    std::string m_dir;
    int m_port = 0;
    bool m_started = false;
};

}  // namespace testing_support
