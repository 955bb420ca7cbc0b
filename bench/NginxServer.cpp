/*
 * Sets up a throwaway nginx that replays one account reply, fetched once from the simulator
 * through CurlClient. start() writes a new CA, a server certificate and its key into a private
 * temporary directory, then hands over a function that builds the configuration from the port
 * numbers. The targets combine those ports with the simulator's account, so clients sign as they
 * would against it. They are useful only after start() has succeeded and while this object lives,
 * because the destructor deletes the CA file they name.
 */
#include "NginxServer.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "CurlClient.h"
#include "pki/TestPki.h"

namespace quilvo_bench {
namespace {

// nginx's single-quoted string: a quote or a backslash is escaped.
std::string quoted(const std::string &text) {
    std::string out = "'";
    for (const char c : text) {
        // The text it's becomes 'it\'s'; unescaped, the quote would end the string early.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// The ports' order in the configuration.
enum Port : std::size_t { kTls, kFreshTls, kPlain, kPorts };

// listen holds complete lines and may name several ports, which then share the certificate and the
// reply.
std::string server(const std::string &d, const std::string &listen, bool resumes,
                   const std::string &reply) {
    std::ostringstream c;
    c << "  server {\n"
      << listen << "    ssl_certificate " << d << "/server.crt;\n"
      << "    ssl_certificate_key " << d << "/server.key;\n"
      << (resumes ? "" : "    ssl_session_tickets off;\n    ssl_session_cache off;\n")
      << "    location / {\n      default_type application/xml;\n      return 200 " << quoted(reply)
      << ";\n    }\n  }\n";
    return c.str();
}

// nginx's affinity masks are binary strings, the lowest CPU rightmost.
std::string workers(const std::vector<int> &cpus) {
    if (cpus.empty()) return "worker_processes auto;\n";
    std::string line = "worker_processes " + std::to_string(cpus.size()) + ";\nworker_cpu_affinity";
    // A 1 followed by as many zeros as the CPU's number: CPUs 0 and 2 give two workers and the
    // masks "1" and "100".
    for (const int cpu : cpus) line += " 1" + std::string(static_cast<std::size_t>(cpu), '0');
    return line + ";\n";
}

// ports is indexed by the Port enum, so it needs at least kPorts entries in that order. Every path
// nginx writes to lies under d, which keeps it out of the system's directories and lets it go with
// them. The high keepalive_requests stops nginx from closing a kept connection in the middle of a
// run.
std::string config(const std::string &d, const std::vector<int> &ports, const std::string &reply,
                   const std::vector<int> &cpus) {
    const std::string on = "    listen 127.0.0.1:";
    std::ostringstream c;
    // Keeps nginx in the process that was started instead of detaching into the background.
    c << "daemon off;\n"
      << workers(cpus) << "pid " << d << "/nginx.pid;\n"
      << "error_log " << d << "/error.log warn;\nevents { worker_connections 1024; }\n"
      << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  keepalive_timeout 60s;\n"
      << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
      << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
      << "  scgi_temp_path " << d << "/scgi;\n"
      << "  ssl_session_cache shared:quilvo:1m;\n"
      << server(d,
                on + std::to_string(ports[kTls]) + " ssl;\n" + on + std::to_string(ports[kPlain]) +
                    ";\n",
                true, reply)
      << server(d, on + std::to_string(ports[kFreshTls]) + " ssl;\n", false, reply) << "}\n";
    return c.str();
}

}  // namespace

NginxServer::NginxServer(std::vector<int> workerCpus) : m_workerCpus(std::move(workerCpus)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilvo-nginx-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and creates the directory
    // for this user alone. If it fails m_dir stays empty and start() refuses.
    if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
}

NginxServer::~NginxServer() {
    // nginx goes first, while its files are still there; only then is the directory removed.
    m_nginx.reset();
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
}

bool NginxServer::start(const Target &simulator, std::string &why) {
    const std::string binary = quilvo_nginx::findNginx();
    if (m_dir.empty() || binary.empty()) {
        why = "nginx is not installed (scripts/setup installs nginx-light)";
        return false;
    }
    Mode fetch;
    CurlClient curl(simulator, fetch);
    // call() has checked the status before this succeeds, so the body replayed later is a good
    // account reply.
    if (!curl.call()) {
        why = "no account reply from the simulator: " + curl.lastFailure();
        return false;
    }
    m_account = simulator;
    const quilvo_pki::KeyAndCert ca = quilvo_pki::makeCertificateAuthority("quilvo-bench CA");
    // Issued for the loopback address the targets use, so clients that check the host accept it.
    const quilvo_pki::KeyAndCert server = quilvo_pki::issueServerCertificate(ca, {}, {"127.0.0.1"});
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // nginx reads them.
    std::ofstream(m_dir / "ca.pem") << ca.certPem;
    std::ofstream(m_dir / "server.crt") << server.certPem;
    std::ofstream(m_dir / "server.key") << server.keyPem;
    m_nginx = std::make_unique<quilvo_nginx::PrivateNginx>(binary, m_dir);
    const std::string reply = curl.lastBody();
    return m_nginx->start(
        kPorts,
        [&](const std::vector<int> &ports) {
            return config(m_dir.string(), ports, reply, m_workerCpus);
        },
        why);
}

Target NginxServer::portTarget(std::size_t index, const char *address) const {
    // The port is 0 until start() has created the server.
    const int port = m_nginx ? m_nginx->ports().at(index) : 0;
    // The plain port has no certificate to verify, so its CA path is empty.
    const std::string ca = index == kPlain ? "" : (m_dir / "ca.pem").string();
    // The last field marks the port that never resumes; LibraryClient then skips its reset before
    // each call.
    return {address, port, ca, m_account.sid, m_account.token, index == kFreshTls};
}

Target NginxServer::tlsTarget() const { return portTarget(kTls, "https://127.0.0.1"); }

Target NginxServer::freshTlsTarget() const { return portTarget(kFreshTls, "https://127.0.0.1"); }

Target NginxServer::plainTarget() const { return portTarget(kPlain, "http://127.0.0.1"); }

}  // namespace quilvo_bench
