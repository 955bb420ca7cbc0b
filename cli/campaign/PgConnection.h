// One connection to PostgreSQL through libpq, owned by one thread. Every
// statement is one round trip, counted; a failure says whether the
// connection itself was lost (the database went away) or the statement was
// refused.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace quilvo_cli {

using SqlParam = std::optional<std::string>;  // nullopt: SQL NULL

class PgResult {
public:
    explicit PgResult(PGresult *result) : m_result(result, PQclear) {}
    bool ok() const;
    int rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
    std::string text(int row, int column) const;
    bool isNull(int row, int column) const;
    long long number(int row, int column) const;
    double real(int row, int column) const;
    long long affected() const;  // rows an INSERT or UPDATE touched

private:
    std::unique_ptr<PGresult, void (*)(PGresult *)> m_result;
};

class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // conninfo in either of libpq's forms; false, with why (never the
    // password: libpq's messages name host, socket, user and database only).
    bool connect(const std::string &conninfo, std::string &why);
    void close();
    bool connected() const;

    // A failed statement leaves why in error() and lost() true when the
    // connection went with it.
    PgResult exec(const std::string &sql, const std::vector<SqlParam> &params = {});
    // Several statements without parameters, in one round trip.
    bool script(const std::string &sql);
    // COPY ... FROM STDIN with data in COPY's text format.
    bool copyIn(const std::string &sql, const std::string &data);

    // COPY ... TO STDOUT, each piece to out as it comes.
    bool copyOut(const std::string &sql, std::ostream &out);

    const std::string &error() const { return m_error; }
    bool lost() const { return m_lost; }
    long roundTrips() const { return m_roundTrips; }

private:
    bool check(const PgResult &result);
    bool ready();

    PGconn *m_conn = nullptr;
    std::string m_error;
    bool m_lost = false;
    long m_roundTrips = 0;
};

// The conninfo's password when it has one (either form); nullopt when the
// text is not a conninfo at all, with why.
std::optional<std::string> conninfoPassword(const std::string &conninfo, std::string &why);

// A COPY text-format field: backslash, tab, newline and carriage return escaped.
std::string copyField(const std::string &text);

}  // namespace quilvo_cli
