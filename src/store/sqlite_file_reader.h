// Whose SQLite database a file is, read from its bytes alone: the header
// (application id, user version) and every entry of its schema, with the
// committed pages of a write-ahead log laid over the file's own. Nothing
// beside or in the file changes: no SQLite connection, no lock, no -shm,
// no journal, no checkpoint. An uncommitted tail of the log is not read.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace quillo::store {

struct SqliteFileIdentity {
    std::int64_t applicationId = 0;
    std::int64_t userVersion = 0;
    // Every schema entry (SQLite's own included) as type, name and SQL text
    // joined with NUL bytes.
    std::set<std::string> schema;
};

enum class SqliteFileRead {
    Read,
    CannotRead,   // the file or its log could not be read
    NotDatabase,  // not an SQLite database
    Corrupt,      // a database whose schema pages make no sense
};

SqliteFileRead ReadSqliteFileIdentity(const std::string& path, SqliteFileIdentity& identity);

// One schema entry in the form SqliteFileIdentity::schema holds them.
std::string SchemaEntry(const std::string& type, const std::string& name, const std::string& sql);

}  // namespace quillo::store
