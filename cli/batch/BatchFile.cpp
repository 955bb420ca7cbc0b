#include "BatchFile.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "UserFolders.h"

namespace quilvo_cli {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The fields of one record and the line it started on; the reader stops at
// its end. A quote left open to the end of the file is malformed.
struct Record {
    int line = 0;
    std::vector<std::string> fields;
    std::string raw;  // the record's text, for the identity of earlier versions
    bool unterminated = false;
    int bareCrLine = 0;  // the line of a CR outside quotes that no LF follows
};

class CsvReader {
public:
    // The reader keeps a reference, so the text must outlive it.
    explicit CsvReader(const std::string &text) : m_text(text) {
        if (m_text.compare(0, 3, kByteOrderMark) == 0) m_at = 3;
    }
    bool next(Record &record);

private:
    void field(Record &record);
    const std::string &m_text;
    size_t m_at = 0;
    int m_line = 1;
};

bool CsvReader::next(Record &record) {
    if (m_at >= m_text.size()) return false;
    record = Record{};
    record.line = m_line;
    size_t start = m_at;
    // A comma leads to another field even at the end of the text, so "a," gives two fields, the
    // second empty. A line end closes the record, and after the last one next() returns false
    // instead of giving an empty record.
    for (;;) {
        field(record);
        if (m_at >= m_text.size()) break;
        char c = m_text[m_at++];
        if (c == ',') continue;
        if (c == '\r' && m_at < m_text.size() && m_text[m_at] == '\n') ++m_at;
        ++m_line;
        break;
    }
    record.raw = m_text.substr(start, m_at - start);
    // The line end is cut off before hashing, so a row keeps its key when the file changes between
    // CRLF and LF.
    while (!record.raw.empty() && (record.raw.back() == '\n' || record.raw.back() == '\r')) {
        record.raw.pop_back();
    }
    return true;
}

// One field up to the next comma or line end, which stays unread.
void CsvReader::field(Record &record) {
    std::string value;
    if (m_at < m_text.size() && m_text[m_at] == '"') {
        ++m_at;
        for (;;) {
            if (m_at >= m_text.size()) {
                record.unterminated = true;
                break;
            }
            char c = m_text[m_at++];
            if (c == '\n') ++m_line;
            if (c != '"') {
                value += c;
            } else if (m_at < m_text.size() && m_text[m_at] == '"') {
                value += '"';
                ++m_at;
            } else {
                break;
            }
        }
    }
    while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '\n' &&
           !(m_text[m_at] == '\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n')) {
        if (m_text[m_at] == '\r' && record.bareCrLine == 0) record.bareCrLine = m_line;
        value += m_text[m_at++];
    }
    record.fields.push_back(value);
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool validUtf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 0;
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the payload bits of the lead byte. E4 BD A0 has length 3: 0xE4 & 0x0F =
        // 4, then 0x13D, then 0x4F60, which passes the least value 0x800 for three bytes.
        std::uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

// FNV-1a: stable across builds and platforms, unlike std::hash.
std::string digestOf(const std::string &text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended, which would
    // change the digest where char is signed.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// Each field with its length first, so no two lists of fields meet in one text.
std::string fieldsText(const std::vector<std::string> &fields) {
    std::string text;
    for (const std::string &field : fields) text += std::to_string(field.size()) + ":" + field;
    return text;
}

std::string whyMalformed(const Record &record) {
    if (record.unterminated) return "a quoted field is not closed";
    if (!validUtf8(record.raw)) return "not valid UTF-8";
    if (record.fields.size() < 2) {
        return "too few columns: " + std::to_string(record.fields.size()) +
               " (to, templateId and the data texts are expected)";
    }
    return "";
}

bool blank(const Record &record) { return record.fields.size() == 1 && record.fields[0].empty(); }

std::string atLine(int line, const std::string &why) {
    return "line " + std::to_string(line) + ": " + why;
}

// What makes the whole file unusable; empty when the record is fine so far.
std::string whyNotABatch(const Record &record, bool header) {
    if (record.bareCrLine != 0) {
        return atLine(record.bareCrLine,
                      "a line ends with CR alone; save the file with LF or CRLF line ends");
    }
    if (header && record.unterminated) {
        return atLine(record.line, "the header row has a quoted field that is not closed");
    }
    return "";
}

// Counts each identity's occurrences: identical rows stay distinct, and a
// row keeps its identity when others are added before it.
class Occurrences {
public:
    std::string keyOf(const std::string &text) {
        std::string digest = digestOf(text);
        return digest + "#" + std::to_string(++m_seen[digest]);
    }

private:
    std::map<std::string, int> m_seen;
};

}  // namespace

std::optional<BatchFile> parseBatchText(const std::string &text, std::string &why) {
    BatchFile file;
    CsvReader reader(text);
    Record record;
    bool header = true;
    Occurrences fields, raw;
    while (reader.next(record)) {
        if (why = whyNotABatch(record, header); !why.empty()) return std::nullopt;
        if (blank(record)) continue;
        if (header) {
            header = false;
            continue;
        }
        if (std::string bad = whyMalformed(record); !bad.empty()) {
            file.malformed.push_back({record.line, bad});
            continue;
        }
        BatchRow row;
        row.line = record.line;
        row.key = fields.keyOf(fieldsText(record.fields));
        row.rawKey = raw.keyOf(record.raw);
        row.to = record.fields[0];
        row.templateId = record.fields[1];
        row.data.assign(record.fields.begin() + 2, record.fields.end());
        file.rows.push_back(std::move(row));
    }
    if (header) {
        why = atLine(1, "the file is empty; a header row, then to,templateId,data... is expected");
        return std::nullopt;
    }
    return file;
}

std::optional<BatchFile> readBatchFile(const std::string &path, std::string &why) {
    std::optional<std::string> text = readWholeFile(path, why);
    std::optional<BatchFile> file;
    if (text) file = parseBatchText(*text, why);
    if (text && !file) why = path + ": " + why;
    return file;
}

}  // namespace quilvo_cli
