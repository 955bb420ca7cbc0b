/*
 * Runs SQL over one libpq connection and reduces each outcome to a result, an error text and a
 * lost flag. Statements and copies first pass ready(), which refuses without a live connection,
 * and their results go through check(), which updates the error and the flag. The copy calls have
 * a second phase: after the data they read results until libpq returns null, or the connection
 * would not accept the next command.
 */
#include "PgConnection.h"

#include <algorithm>
#include <cstdlib>

namespace quilvo_cli {
namespace {

// A libpq message ends with a newline, sometimes two lines; one line reads better.
std::string oneLine(const char *message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Trailing newlines are gone by now, so only inner ones are replaced: "a\nb\n" becomes "a b".
    for (char &c : text) {
        if (c == '\n') c = ' ';
    }
    return text.empty() ? "no reason given" : text;
}

}  // namespace

// A null result, as from a statement that was not sent, is a failure. The COPY states are not ok
// either, so copyIn and copyOut test the first status themselves.
bool PgResult::ok() const {
    if (!m_result) return false;
    ExecStatusType status = PQresultStatus(m_result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The row and column must exist. SQL NULL comes back as an empty string; isNull tells the two
// apart.
std::string PgResult::text(int row, int column) const {
    return PQgetvalue(m_result.get(), row, column);
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(m_result.get(), row, column) == 1;
}

// NULL reads as 0. Parsing decimal text works because exec asks for results in text format.
long long PgResult::number(int row, int column) const {
    return isNull(row, column) ? 0 : std::strtoll(PQgetvalue(m_result.get(), row, column), nullptr, 10);
}

double PgResult::real(int row, int column) const {
    return isNull(row, column) ? 0 : std::strtod(PQgetvalue(m_result.get(), row, column), nullptr);
}

// libpq gives an empty string for a command without a row count, which parses to 0.
long long PgResult::affected() const {
    return m_result ? std::strtoll(PQcmdTuples(m_result.get()), nullptr, 10) : 0;
}

PgConnection::~PgConnection() { close(); }

bool PgConnection::connect(const std::string &conninfo, std::string &why) {
    close();
    // Defaults first: what the URL itself says wins.
    const char *keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char *values[] = {"5", "quilvo campaign", conninfo.c_str(), nullptr};
    // The final 1 makes libpq expand dbname as a whole conninfo; with 0 the URL would be taken as
    // a literal database name.
    m_conn = PQconnectdbParams(keys, values, 1);
    ++m_roundTrips;
    if (m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK) {
        m_lost = false;
        return true;
    }
    why = "cannot connect to the database: " +
          (m_conn != nullptr ? oneLine(PQerrorMessage(m_conn)) : std::string("out of memory"));
    // Closing frees the connection that owns the error text, so it must come after why is built.
    close();
    return false;
}

void PgConnection::close() {
    if (m_conn != nullptr) PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgConnection::connected() const { return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK; }

PgResult PgConnection::exec(const std::string &sql, const std::vector<SqlParam> &params) {
    if (!ready()) return PgResult(nullptr);
    // These pointers borrow the strings in params, which outlive the call; a null pointer is sent
    // as SQL NULL.
    std::vector<const char *> values;
    for (const SqlParam &param : params) values.push_back(param ? param->c_str() : nullptr);
    ++m_roundTrips;
    // With no types given the server infers them. This form accepts a single statement, which is
    // why script uses PQexec.
    PgResult result(PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0));
    check(result);
    return result;
}

bool PgConnection::script(const std::string &sql) {
    if (!ready()) return false;
    ++m_roundTrips;
    return check(PgResult(PQexec(m_conn, sql.c_str())));
}

bool PgConnection::ready() {
    if (connected()) return true;
    m_error = "not connected to the database";
    m_lost = true;
    return false;
}

// Success clears the previous error, so a caller must copy error() before running another
// statement. A failure is lost only when the connection status has gone bad; a refused statement
// leaves it usable.
bool PgConnection::check(const PgResult &result) {
    if (result.ok()) {
        m_error.clear();
        return true;
    }
    m_error = oneLine(PQerrorMessage(m_conn));
    m_lost = PQstatus(m_conn) != CONNECTION_OK;
    return false;
}

bool PgConnection::copyIn(const std::string &sql, const std::string &data) {
    if (!ready()) return false;
    ++m_roundTrips;
    PGresult *started = PQexec(m_conn, sql.c_str());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    // check records the reason; "&& false" keeps the answer false even when the SQL succeeded but
    // was not a COPY from the client.
    if (!copying) return check(PgResult(started)) && false;
    PQclear(started);
    constexpr size_t kChunk = 1 << 16;
    bool sent = true;
    // Sends at most 65536 bytes at a time: 150000 bytes go as 65536, 65536 and 18928. Empty data
    // skips the loop and still ends the copy properly.
    for (size_t at = 0; sent && at < data.size(); at += kChunk) {
        size_t size = std::min(kChunk, data.size() - at);
        sent = PQputCopyData(m_conn, data.data() + at, static_cast<int>(size)) == 1;
    }
    // PQputCopyEnd stands left of && so that it runs even after a failed send; its message then
    // makes the server abort the copy instead of keeping part of the data.
    sent = PQputCopyEnd(m_conn, sent ? nullptr : "the client stopped") == 1 && sent;
    bool ok = sent;
    for (PGresult *raw = PQgetResult(m_conn); raw != nullptr; raw = PQgetResult(m_conn)) {
        PgResult result(raw);
        ok = check(result) && ok;
    }
    if (!sent && m_error.empty()) m_error = oneLine(PQerrorMessage(m_conn));
    return ok;
}

bool PgConnection::copyOut(const std::string &sql, std::ostream &out) {
    if (!ready()) return false;
    ++m_roundTrips;
    PGresult *started = PQexec(m_conn, sql.c_str());
    if (PQresultStatus(started) != PGRES_COPY_OUT) return check(PgResult(started)) && false;
    PQclear(started);
    char *piece = nullptr;
    int size = 0;
    // The 0 means wait for data. A positive size is a piece to free with PQfreemem, -1 is the
    // normal end and -2 an error. A failed stream does not stop the loop, so the copy is still
    // read to its end; out.good() reports it afterwards.
    while ((size = PQgetCopyData(m_conn, &piece, 0)) > 0) {
        out.write(piece, size);
        PQfreemem(piece);
    }
    bool ok = size == -1;
    for (PGresult *raw = PQgetResult(m_conn); raw != nullptr; raw = PQgetResult(m_conn)) {
        ok = check(PgResult(raw)) && ok;
    }
    return ok && out.good();
}

// Parses without connecting and without filling in defaults, so PGPASSWORD is not seen here. A
// valid string with no password gives an empty string, not nullopt.
std::optional<std::string> conninfoPassword(const std::string &conninfo, std::string &why) {
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        why = "--db is not a database URL or key=value list: " + oneLine(error);
        PQfreemem(error);
        return std::nullopt;
    }
    std::string password;
    for (PQconninfoOption *option = options; option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr) {
            password = option->val;
        }
    }
    PQconninfoFree(options);
    return password;
}

// Working character by character avoids escaping twice. A field holding the two characters \N
// becomes \\N, which COPY reads as text rather than as NULL.
std::string copyField(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace quilvo_cli
