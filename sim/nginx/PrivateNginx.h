// nginx on a private configuration and ephemeral loopback ports, for the
// tests and the bench: started from a configuration the caller writes for
// the ports it is given, stopped (by its process id) with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quilvo_nginx {

// A loopback port that was free a moment ago; -1 when none could be had.
int freeLoopbackPort();
// True when something accepts connections on 127.0.0.1:port.
bool acceptsOn(int port);

// The installed nginx binary; empty when there is none.
std::string findNginx();

class PrivateNginx {
public:
    using ConfigFor = std::function<std::string(const std::vector<int> &ports)>;

    // dir holds the configuration, the logs and nginx's temporary files.
    PrivateNginx(std::string binary, std::filesystem::path dir);
    ~PrivateNginx();
    PrivateNginx(const PrivateNginx &) = delete;
    PrivateNginx &operator=(const PrivateNginx &) = delete;

    // Takes `count` ports that were free a moment ago, writes nginx.conf from
    // configFor and waits (at most 10 s) until nginx accepts on every one. A
    // few tries, since a port may be taken before nginx binds it. False, with
    // nginx's error log in why, when it does not start.
    bool start(int count, const ConfigFor &configFor, std::string &why);

    const std::vector<int> &ports() const { return m_ports; }

private:
    bool launch();
    bool waitUntilServing();
    void stop();

    std::string m_binary;
    std::filesystem::path m_dir;
    std::vector<int> m_ports;
    pid_t m_pid = -1;
};

}  // namespace quilvo_nginx
