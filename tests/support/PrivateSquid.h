// Debian's squid as a test's HTTP proxy: a configuration written for an
// ephemeral loopback port, basic authentication through squid's own
// basic_ncsa_auth helper against an htpasswd file made here, and the process
// stopped (by its id) with the object.
//
//   PrivateSquid squid({{"alice", "s3cret"}}, {8443});
//   if (!squid.start(why)) ...
//   setProxy(("http://alice:s3cret@127.0.0.1:" + std::to_string(squid.port())).c_str());
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nginx/PrivateNginx.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace testing_support {

inline constexpr char kSquidBinary[] = "/usr/sbin/squid";
inline constexpr char kSquidBasicAuth[] = "/usr/lib/squid/basic_ncsa_auth";

// Empty when squid and its helper are installed; otherwise what is missing.
inline std::string squidMissing() {
    for (const char *path : {kSquidBinary, kSquidBasicAuth}) {
        if (access(path, X_OK) != 0) return std::string(path) + " is not installed";
    }
    return "";
}

class PrivateSquid {
public:
    struct User {
        std::string name;
        std::string password;
    };

    // CONNECT is allowed to tunnelPorts only (403 for any other port); every
    // request needs one of the users.
    PrivateSquid(std::vector<User> users, std::vector<int> tunnelPorts)
        : m_users(std::move(users)), m_tunnelPorts(std::move(tunnelPorts)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "squid-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        // Started as root, squid works as the user "proxy", which must reach
        // its files.
        chmod(m_dir.c_str(), 0755);
    }
    ~PrivateSquid() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    PrivateSquid(const PrivateSquid &) = delete;
    PrivateSquid &operator=(const PrivateSquid &) = delete;

    // A few tries, since a port may be taken before squid binds it; each waits
    // at most 15 s. False, with squid's words in why, when it does not start.
    bool start(std::string &why) {
        if (!writeHtpasswd(why)) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = quilvo_nginx::freeLoopbackPort();
            std::ofstream(m_dir / "squid.conf") << config();
            handToSquidUser();
            m_squid = std::make_unique<ChildProcess>(
                std::vector<std::string>{kSquidBinary, "-N", "-f", (m_dir / "squid.conf").string()},
                m_dir / "squid.out");
            if (waitUntilServing()) return true;
            stop();
        }
        why = "squid did not start:\n" + readFile(m_dir / "squid.out") +
              readFile(m_dir / "cache.log");
        return false;
    }

    int port() const { return m_port; }
    // What squid logged of each request (written when a request or tunnel ends).
    std::string accessLog() const { return readFile(m_dir / "access.log"); }
    std::string cacheLog() const { return readFile(m_dir / "cache.log"); }

    void stop() {
        if (!m_squid) return;
        m_squid->kill(SIGTERM);
        m_squid->waitFor(5000);
        m_squid.reset();
    }

private:
    bool writeHtpasswd(std::string &why) {
        std::ofstream file(m_dir / "htpasswd");
        for (const User &user : m_users) {
            const std::filesystem::path out = m_dir / "passwd.out";
            ChildProcess openssl({"/usr/bin/openssl", "passwd", "-apr1", user.password}, out);
            if (!openssl.succeeds(10000)) {
                why = "openssl passwd failed: " + readFile(out);
                return false;
            }
            std::string hash = readFile(out);
            while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
            file << user.name << ":" << hash << "\n";
        }
        return true;
    }

    std::string config() const {
        const std::string d = m_dir.string();
        std::string text =
            "http_port 127.0.0.1:" + std::to_string(m_port) +
            "\n"
            "pid_filename " +
            d + "/squid.pid\ncache_log " + d + "/cache.log\naccess_log stdio:" + d +
            "/access.log\ncoredump_dir " + d +
            "\n"
            "cache deny all\ncache_mem 8 MB\npinger_enable off\nnetdb_filename none\n"
            "shutdown_lifetime 0 seconds\n"
            "auth_param basic program " +
            kSquidBasicAuth + " " + d +
            "/htpasswd\n"
            "auth_param basic children 2\nauth_param basic realm quilvo-test\n"
            "acl users proxy_auth REQUIRED\nacl CONNECT method CONNECT\n"
            "acl tunnel_ports port";
        for (const int port : m_tunnelPorts) text += " " + std::to_string(port);
        return text +
               "\nhttp_access deny CONNECT !tunnel_ports\nhttp_access allow users\n"
               "http_access deny all\n";
    }

    void handToSquidUser() const {
        if (geteuid() != 0) return;
        const passwd *user = getpwnam("proxy");
        if (user == nullptr) return;
        for (const char *name : {"", "htpasswd", "squid.conf"}) {
            const std::string path = (m_dir / name).string();
            if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) continue;
        }
    }

    bool waitUntilServing() {
        for (int i = 0; i < 300; ++i) {
            if (m_squid->waitFor(0)) return false;
            if (quilvo_nginx::acceptsOn(m_port)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::vector<User> m_users;
    std::vector<int> m_tunnelPorts;
    std::filesystem::path m_dir;
    int m_port = -1;
    std::unique_ptr<ChildProcess> m_squid;
};

}  // namespace testing_support
