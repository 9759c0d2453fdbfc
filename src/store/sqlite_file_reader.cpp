#include "store/sqlite_file_reader.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/store_file.h"

namespace quillo::store {
namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
// A schema larger than this is not one we could have written or need to
// read whole to tell it is not ours.
constexpr std::size_t kMaxSchemaPages = 4096;
constexpr std::uint64_t kMaxEntrySize = 1 << 20;
constexpr int kMaxDepth = 20;

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
std::uint32_t Le32(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}
unsigned Be16(const unsigned char* p) { return (unsigned{p[0]} << 8) | unsigned{p[1]}; }

// Checksum of a write-ahead log: pairs of 32-bit words, in the byte order
// the log's magic number names.
void LogChecksum(bool bigEndian, const unsigned char* data, std::size_t size, std::uint32_t& s0,
                 std::uint32_t& s1) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint32_t a = bigEndian ? Be32(data + i) : Le32(data + i);
        const std::uint32_t b = bigEndian ? Be32(data + i + 4) : Le32(data + i + 4);
        s0 += a + s1;
        s1 += b + s0;
    }
}

bool ValidPageSize(std::uint32_t size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

class DatabaseBytes {
public:
    DatabaseBytes(const ReadOnlyFile& file, std::uint64_t fileSize)
        : file_(file), fileSize_(fileSize) {}

    // The committed frames of the log at `logPath`, when there is one that
    // belongs to a database of this page size (0: take the log's).
    bool ReadLog(const std::string& logPath, std::uint32_t& pageSize) {
        auto log = std::make_unique<ReadOnlyFile>(logPath);
        if (!log->IsOpen()) return log->Missing();
        std::uint64_t logSize = 0;
        if (!log->IsRegular(logSize)) return true;  // not a log SQLite would read
        unsigned char header[kLogHeaderSize];
        if (logSize < kLogHeaderSize || !log->ReadAt(0, header, sizeof header)) return true;
        const std::uint32_t magic = Be32(header);
        if ((magic & 0xFFFFFFFEu) != 0x377F0682u) return true;
        const bool bigEndian = (magic & 1) != 0;
        const std::uint32_t logPageSize = Be32(header + 8);
        if (!ValidPageSize(logPageSize) || (pageSize != 0 && logPageSize != pageSize)) return true;
        std::uint32_t s0 = 0, s1 = 0;
        LogChecksum(bigEndian, header, 24, s0, s1);
        if (s0 != Be32(header + 24) || s1 != Be32(header + 28)) return true;

        std::vector<unsigned char> frame(kFrameHeaderSize + logPageSize);
        std::unordered_map<std::uint32_t, std::uint64_t> pending;
        for (std::uint64_t offset = kLogHeaderSize; offset + frame.size() <= logSize;
             offset += frame.size()) {
            if (!log->ReadAt(offset, frame.data(), frame.size())) return false;
            const std::uint32_t page = Be32(frame.data());
            if (page == 0 || std::memcmp(frame.data() + 8, header + 16, 8) != 0) break;
            LogChecksum(bigEndian, frame.data(), 8, s0, s1);
            LogChecksum(bigEndian, frame.data() + kFrameHeaderSize, logPageSize, s0, s1);
            if (s0 != Be32(frame.data() + 16) || s1 != Be32(frame.data() + 20)) break;
            pending[page] = offset + kFrameHeaderSize;
            if (const std::uint32_t commitSize = Be32(frame.data() + 4); commitSize != 0) {
                for (const auto& [p, at] : pending) frames_[p] = at;
                pending.clear();
                pageCount_ = commitSize;
            }
        }
        if (!frames_.empty()) {
            log_ = std::move(log);
            pageSize = logPageSize;
        }
        return true;
    }
    DatabaseBytes(const DatabaseBytes&) = delete;
    DatabaseBytes& operator=(const DatabaseBytes&) = delete;

    // Page `number` (from 1) as the last commit left it; false past the end.
    bool Page(std::uint32_t number, std::uint32_t pageSize, std::vector<unsigned char>& into) {
        into.resize(pageSize);
        if (pageCount_ != 0 && number > pageCount_) return false;
        if (const auto found = frames_.find(number); found != frames_.end()) {
            return log_->ReadAt(found->second, into.data(), pageSize);
        }
        const std::uint64_t offset = std::uint64_t{number - 1} * pageSize;
        if (offset + pageSize > fileSize_) return false;
        return file_.ReadAt(offset, into.data(), pageSize);
    }

private:
    const ReadOnlyFile& file_;
    std::uint64_t fileSize_;
    std::unique_ptr<ReadOnlyFile> log_;
    std::unordered_map<std::uint32_t, std::uint64_t> frames_;
    std::uint32_t pageCount_ = 0;  // after the last commit in the log; 0: the file's own
};

// A SQLite variable-length integer at p (at most 9 bytes before end).
bool Varint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end) return false;
        const unsigned char b = *p++;
        if (i == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return true;
}

class SchemaReader {
public:
    SchemaReader(DatabaseBytes& bytes, std::uint32_t pageSize, std::uint32_t usable,
                 std::set<std::string>& schema)
        : bytes_(bytes), pageSize_(pageSize), usable_(usable), schema_(schema) {}

    bool Walk(std::uint32_t number, int depth) {
        if (depth > kMaxDepth || !seen_.insert(number).second || seen_.size() > kMaxSchemaPages) {
            return false;
        }
        std::vector<unsigned char> page;
        if (!bytes_.Page(number, pageSize_, page)) return false;
        const std::size_t at = number == 1 ? kHeaderSize : 0;
        const unsigned char type = page[at];
        const bool leaf = type == 0x0D;
        if (!leaf && type != 0x05) return false;
        const unsigned cells = Be16(&page[at + 3]);
        const std::size_t pointers = at + (leaf ? 8 : 12);
        if (pointers + 2u * cells > usable_) return false;
        for (unsigned i = 0; i < cells; ++i) {
            const unsigned cell = Be16(&page[pointers + 2u * i]);
            if (cell < pointers + 2u * cells || cell + 4u > usable_) return false;
            if (leaf) {
                if (!LeafCell(page, cell)) return false;
            } else if (!Walk(Be32(&page[cell]), depth + 1)) {
                return false;
            }
        }
        return leaf || Walk(Be32(&page[at + 8]), depth + 1);
    }

private:
    bool LeafCell(const std::vector<unsigned char>& page, std::size_t cell) {
        const unsigned char* p = page.data() + cell;
        const unsigned char* end = page.data() + usable_;
        std::uint64_t size = 0, rowid = 0;
        if (!Varint(p, end, size) || !Varint(p, end, rowid) || size > kMaxEntrySize) return false;
        const std::uint64_t most = usable_ - 35;
        std::uint64_t local = size;
        if (size > most) {
            const std::uint64_t least = ((usable_ - 12) * 32 / 255) - 23;
            local = least + ((size - least) % (usable_ - 4));
            if (local > most) local = least;
        }
        if (p + local > end) return false;
        std::string payload(reinterpret_cast<const char*>(p), local);
        if (local < size) {
            if (p + local + 4 > end) return false;
            std::uint32_t next = Be32(p + local);
            std::vector<unsigned char> overflow;
            while (payload.size() < size) {
                if (next == 0 || !seen_.insert(next).second || seen_.size() > kMaxSchemaPages ||
                    !bytes_.Page(next, pageSize_, overflow)) {
                    return false;
                }
                const std::size_t take =
                    std::min<std::uint64_t>(usable_ - 4, size - payload.size());
                payload.append(reinterpret_cast<const char*>(overflow.data()) + 4, take);
                next = Be32(overflow.data());
            }
        }
        return Record(payload);
    }

    // A schema row: type, name, tbl_name, rootpage, sql.
    bool Record(const std::string& payload) {
        const auto* begin = reinterpret_cast<const unsigned char*>(payload.data());
        const unsigned char* end = begin + payload.size();
        const unsigned char* p = begin;
        std::uint64_t headerSize = 0;
        if (!Varint(p, end, headerSize) || headerSize > payload.size()) return false;
        const unsigned char* headerEnd = begin + headerSize;
        std::uint64_t offset = headerSize;
        std::string columns[5];
        for (int column = 0; p < headerEnd; ++column) {
            std::uint64_t serial = 0;
            if (!Varint(p, headerEnd, serial)) return false;
            static constexpr std::uint64_t kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
            std::uint64_t length = 0;
            if (serial < 10) {
                length = kFixed[serial];
            } else if (serial >= 12) {
                length = (serial - 12) / 2;
            } else {
                return false;
            }
            if (offset + length > payload.size()) return false;
            if (column < 5 && serial >= 12) columns[column] = payload.substr(offset, length);
            offset += length;
        }
        schema_.insert(SchemaEntry(columns[0], columns[1], columns[4]));
        return true;
    }

    DatabaseBytes& bytes_;
    std::uint32_t pageSize_;
    std::uint32_t usable_;
    std::set<std::string>& schema_;
    std::unordered_set<std::uint32_t> seen_;
};

}  // namespace

std::string SchemaEntry(const std::string& type, const std::string& name, const std::string& sql) {
    std::string entry = type;
    entry += '\0';
    entry += name;
    entry += '\0';
    entry += sql;
    return entry;
}

SqliteFileRead ReadSqliteFileIdentity(const std::string& path, SqliteFileIdentity& identity) {
    identity = {};
    const ReadOnlyFile file(path);
    std::uint64_t fileSize = 0;
    if (!file.IsOpen() || !file.IsRegular(fileSize)) return SqliteFileRead::CannotRead;

    std::uint32_t pageSize = 0;
    bool walMode = fileSize == 0;
    if (fileSize > 0) {
        unsigned char header[kHeaderSize];
        if (fileSize < kHeaderSize || !file.ReadAt(0, header, sizeof header) ||
            std::memcmp(header, kMagic, sizeof kMagic) != 0) {
            return SqliteFileRead::NotDatabase;
        }
        pageSize = Be16(header + 16) == 1 ? 65536u : Be16(header + 16);
        if (!ValidPageSize(pageSize)) return SqliteFileRead::NotDatabase;
        walMode = header[18] == 2 || header[19] == 2;
    }
    DatabaseBytes bytes(file, fileSize);
    // SQLite reads a log only for a database in WAL mode (or none yet).
    if (walMode && !bytes.ReadLog(path + "-wal", pageSize)) return SqliteFileRead::CannotRead;
    if (pageSize == 0) return SqliteFileRead::Read;  // nothing written yet

    std::vector<unsigned char> first;
    if (!bytes.Page(1, pageSize, first)) {
        return fileSize == 0 ? SqliteFileRead::Read : SqliteFileRead::Corrupt;
    }
    if (std::memcmp(first.data(), kMagic, sizeof kMagic) != 0) return SqliteFileRead::NotDatabase;
    identity.userVersion = static_cast<std::int32_t>(Be32(&first[60]));
    identity.applicationId = static_cast<std::int32_t>(Be32(&first[68]));
    const std::uint32_t reserved = first[20];
    if (pageSize - reserved < 480) return SqliteFileRead::Corrupt;
    SchemaReader reader(bytes, pageSize, pageSize - reserved, identity.schema);
    return reader.Walk(1, 0) ? SqliteFileRead::Read : SqliteFileRead::Corrupt;
}

}  // namespace quillo::store
