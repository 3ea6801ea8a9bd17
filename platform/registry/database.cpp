#include "registry/database.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

#include "protocol/station_dir.h"
#include "winerror.h"

namespace vz::registry {
namespace {

constexpr LONG kErrorKeyDeleted = 1018;  // ERROR_KEY_DELETED
constexpr int kBusyTimeoutMs = 10000;    // SQLite's own wait for the write lock
constexpr int kAttempts = 20;            // and whole transactions retried after that

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL,"
    "  data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys VALUES(1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');"
    "INSERT OR IGNORE INTO keys VALUES(2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');";

std::string fold(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A failure inside a transaction, carrying the Windows code to report.
struct Abort {
  LONG code;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw Abort{fail_code(db)};
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind_blob(int i, const std::string& v) {
    sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Abort{fail_code(sqlite3_db_handle(stmt_))};
  }
  int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

  static LONG fail_code(sqlite3* db) {
    int rc = sqlite3_errcode(db) & 0xFF;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return ERROR_BUSY;
    if (rc == SQLITE_FULL || rc == SQLITE_NOMEM) return ERROR_NOT_ENOUGH_MEMORY;
    if (rc == SQLITE_CANTOPEN || rc == SQLITE_PERM || rc == SQLITE_READONLY)
      return ERROR_ACCESS_DENIED;
    return ERROR_GEN_FAILURE;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Abort{Statement::fail_code(db)};
}

// The process's connection. It follows the station directory, so one process can
// use several stations one after another (tests do).
struct Connection {
  std::mutex mutex;
  sqlite3* db = nullptr;
  std::string path;
  bool prepared = false;  // WAL, sync level and tables set up on this connection
};

Connection* g_connection = new Connection;  // never destroyed: used until the very end

// A child of fork() must not touch its parent's SQLite connection (nor a mutex some
// other parent thread held); it starts from nothing and opens its own.
void forget_connection_in_child() {
  g_connection = new Connection;
}

[[maybe_unused]] const bool g_fork_hook = [] {
  ::pthread_atfork(nullptr, nullptr, forget_connection_in_child);
  return true;
}();

LONG open_database(Connection& c) {
  const std::string dir = vz::station_dir();
  const std::string path = dir + "/registry.db";
  if (c.db != nullptr && c.path == path) return ERROR_SUCCESS;
  if (c.db != nullptr) {
    sqlite3_close(c.db);
    c.db = nullptr;
  }
  if (!vz::ensure_private_dir(dir).empty()) return ERROR_ACCESS_DENIED;
  // SQLite would create the file with the umask's mode; the registry is for its user
  // alone (and SQLite gives its journal files the database's mode).
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  ::fchmod(fd, 0600);  // also a database an older build left readable to others
  ::close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return ERROR_ACCESS_DENIED;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  c.db = db;
  c.path = path;
  c.prepared = false;
  return ERROR_SUCCESS;
}

// Whether the tables and both roots are there: the database is set up.
bool schema_ready(sqlite3* db) {
  try {
    Statement s(db, "SELECT count(*) FROM keys WHERE id IN (1, 2)");
    return s.step() && s.integer(0) == 2;
  } catch (const Abort&) {
    return false;  // no table yet
  }
}

// Write-ahead log so readers and the writer never wait for each other; synchronous=FULL
// so each commit is on disk before the call that made it returns. Both settle on the
// first use and are retried like any write when another process is setting the file up
// too. Only a database not yet set up takes the write lock here, so a process's first
// read never waits behind another process's write.
void prepare_database(sqlite3* db) {
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=FULL");
  if (schema_ready(db)) return;
  exec(db, "BEGIN IMMEDIATE");
  try {
    exec(db, kSchema);
    exec(db, "COMMIT");
  } catch (const Abort&) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Runs `body` in one transaction (IMMEDIATE for writes, so two writers never both
// hold a read snapshot they then try to upgrade), retrying the whole transaction
// while another process holds the database.
template <typename Body>
LONG transaction(bool write, Body body) {
  Connection& c = *g_connection;
  std::lock_guard lock(c.mutex);
  if (LONG rc = open_database(c); rc != ERROR_SUCCESS) return rc;
  LONG result = ERROR_BUSY;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      if (!c.prepared) {
        prepare_database(c.db);
        c.prepared = true;
      }
      exec(c.db, write ? "BEGIN IMMEDIATE" : "BEGIN");
      result = body(c.db);
      exec(c.db, result != ERROR_SUCCESS && write ? "ROLLBACK" : "COMMIT");
      return result;
    } catch (const Abort& abort) {
      if (!sqlite3_get_autocommit(c.db)) sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
      result = abort.code;
      if (result != ERROR_BUSY) return result;
      ::usleep(static_cast<useconds_t>(1000 * (attempt + 1)));
    }
  }
  return result;
}

bool key_exists(sqlite3* db, KeyId key) {
  Statement s(db, "SELECT 1 FROM keys WHERE id = ?");
  return s.bind(1, key).step();
}

// The child of `parent` named `name` (ignoring case), or 0.
KeyId child_key(sqlite3* db, KeyId parent, const std::string& name) {
  Statement s(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  return s.bind(1, parent).bind(2, fold(name)).step() ? s.integer(0) : 0;
}

LONG walk(sqlite3* db, KeyId base, const std::vector<std::string>& path, KeyId& out) {
  if (!key_exists(db, base)) return kErrorKeyDeleted;
  KeyId key = base;
  for (const std::string& name : path) {
    key = child_key(db, key, name);
    if (key == 0) return ERROR_FILE_NOT_FOUND;
  }
  out = key;
  return ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> split_key_path(const char* path) {
  std::vector<std::string> parts;
  if (path == nullptr) return parts;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts;
}

LONG open_key(KeyId base, const std::vector<std::string>& path, KeyId& out) {
  return transaction(false, [&](sqlite3* db) { return walk(db, base, path, out); });
}

LONG create_key(KeyId base, const std::vector<std::string>& path, KeyId& out, bool& created) {
  return transaction(true, [&](sqlite3* db) -> LONG {
    if (!key_exists(db, base)) return kErrorKeyDeleted;
    created = false;
    KeyId key = base;
    for (const std::string& name : path) {
      KeyId next = child_key(db, key, name);
      if (next == 0) {
        Statement s(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
        s.bind(1, key).bind(2, name).bind(3, fold(name)).step();
        next = sqlite3_last_insert_rowid(db);
        created = true;
      }
      key = next;
    }
    out = key;
    return ERROR_SUCCESS;
  });
}

LONG delete_key(KeyId base, const std::vector<std::string>& path) {
  return transaction(true, [&](sqlite3* db) -> LONG {
    KeyId key = 0;
    if (LONG rc = walk(db, base, path, key); rc != ERROR_SUCCESS) return rc;
    if (key == kCurrentUser || key == kLocalMachine) return ERROR_ACCESS_DENIED;
    // A key with subkeys stays, as on Windows.
    if (Statement(db, "SELECT 1 FROM keys WHERE parent = ?").bind(1, key).step())
      return ERROR_ACCESS_DENIED;
    Statement(db, "DELETE FROM vals WHERE key = ?").bind(1, key).step();
    Statement(db, "DELETE FROM keys WHERE id = ?").bind(1, key).step();
    return ERROR_SUCCESS;
  });
}

LONG get_value(KeyId key, const std::string& name, Value& out) {
  return transaction(false, [&](sqlite3* db) -> LONG {
    Statement s(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    if (!s.bind(1, key).bind(2, fold(name)).step())
      return key_exists(db, key) ? ERROR_FILE_NOT_FOUND : kErrorKeyDeleted;
    out.type = static_cast<DWORD>(s.integer(0));
    out.data = s.text(1);
    return ERROR_SUCCESS;
  });
}

LONG set_value(KeyId key, const std::string& name, const Value& value) {
  return transaction(true, [&](sqlite3* db) -> LONG {
    if (!key_exists(db, key)) return kErrorKeyDeleted;
    // An existing value keeps the name's first spelling.
    Statement s(db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.bind(1, key)
        .bind(2, name)
        .bind(3, fold(name))
        .bind(4, static_cast<int64_t>(value.type))
        .bind_blob(5, value.data);
    s.step();
    return ERROR_SUCCESS;
  });
}

LONG delete_value(KeyId key, const std::string& name) {
  return transaction(true, [&](sqlite3* db) -> LONG {
    Statement(db, "DELETE FROM vals WHERE key = ? AND fold = ?")
        .bind(1, key)
        .bind(2, fold(name))
        .step();
    if (sqlite3_changes(db) > 0) return ERROR_SUCCESS;
    return key_exists(db, key) ? ERROR_FILE_NOT_FOUND : kErrorKeyDeleted;
  });
}

LONG enum_value(KeyId key, DWORD index, std::string& name, Value& out) {
  return transaction(false, [&](sqlite3* db) -> LONG {
    Statement s(db,
                "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid LIMIT 1 OFFSET ?");
    if (!s.bind(1, key).bind(2, static_cast<int64_t>(index)).step())
      return key_exists(db, key) ? ERROR_NO_MORE_ITEMS : kErrorKeyDeleted;
    name = s.text(0);
    out.type = static_cast<DWORD>(s.integer(1));
    out.data = s.text(2);
    return ERROR_SUCCESS;
  });
}

LONG enum_key(KeyId key, DWORD index, std::string& name) {
  return transaction(false, [&](sqlite3* db) -> LONG {
    Statement s(db, "SELECT name FROM keys WHERE parent = ? ORDER BY id LIMIT 1 OFFSET ?");
    if (!s.bind(1, key).bind(2, static_cast<int64_t>(index)).step())
      return key_exists(db, key) ? ERROR_NO_MORE_ITEMS : kErrorKeyDeleted;
    name = s.text(0);
    return ERROR_SUCCESS;
  });
}

}  // namespace vz::registry
