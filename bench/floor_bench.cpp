// The least the statement's work can cost on this machine: the programs
// scripts/bench sets each figure of the statement beside, so that the
// distance to them is seen on every run. Each does only the work itself,
// straight through the libraries below the statement's.
//
//   floor_bench queries-sqlite DB TRACE
//   floor_bench queries-postgres CONNINFO TRACE
//       Replays the SQL statements the statement ran (TRACE, written by
//       `statement_bench trace`), in order, with the same parameters,
//       through the SQLite C API or libpq: each text prepared once, each
//       run stepped through as many rows as the statement stepped, every
//       value of those rows read. The opening of the connection counts.
//   floor_bench pages FROM TO each|together|syncfs
//       Writes the page files of a MetaFile export (FROM's BASE001.wmf...
//       and BASE.wsy) to TO with the same names and bytes, each on disk
//       before it has a name: "each" syncs and names every file in turn;
//       "together" writes them all (each handed to the disk as it is
//       written, sync_file_range), then syncs each in one pass, then names
//       them; "syncfs" writes them all, syncs them with one syncfs, then
//       names them. The folder is synced after.
//   floor_bench pdf FROM OUT
//       A PDF of the same words and lines as the page images in FROM,
//       written plainly: one text operator per run in a standard font (no
//       font embedded, no measuring), each page's content deflated, the
//       file synced before it is named OUT.
//
// Each prints "seconds S" (the median of RUNS runs in the process, 5 by
// default), and what it did. Not a test.
#include <fcntl.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/wmf/metafile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double medianSeconds(const std::function<void()>& work) {
  const char* env = std::getenv("RUNS");
  const int runs = std::max(1, env ? std::atoi(env) : 5);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// ---- the queries

struct Value {
  char type = 'N';  // N null, I integer, R real, T text, B blob (hex)
  std::string text;
};
struct Execution {
  std::string sql;
  std::vector<Value> values;
  long rows = 0;
};

std::vector<Execution> readTrace(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  auto chunk = [&in](std::size_t size) {
    std::string s(size, '\0');
    in.read(s.data(), static_cast<std::streamsize>(size));
    in.get();  // the newline after it
    return s;
  };
  std::vector<Execution> trace;
  char tag = 0;
  while (in >> tag) {
    if (tag != 'E') throw std::runtime_error("a damaged trace: " + path);
    Execution e;
    std::size_t count = 0, size = 0;
    in >> e.rows >> count >> tag >> size;
    in.get();
    e.sql = chunk(size);
    for (std::size_t i = 0; i < count; ++i) {
      Value v;
      in >> v.type >> size;
      in.get();
      v.text = chunk(size);
      e.values.push_back(std::move(v));
    }
    trace.push_back(std::move(e));
  }
  return trace;
}

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The rows read; `bytes` counts what was read of them, so that the reading
// stays in the program.
long replaySqlite(const std::string& path, const std::vector<Execution>& trace, std::size_t& bytes) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(raw);
    throw std::runtime_error("cannot open " + path);
  }
  const std::unique_ptr<sqlite3, SqliteCloser> db(raw);
  std::map<std::string, std::unique_ptr<sqlite3_stmt, StatementCloser>> prepared;
  long rows = 0;
  for (const Execution& e : trace) {
    auto& stmt = prepared[e.sql];
    if (!stmt) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v3(db.get(), e.sql.c_str(), static_cast<int>(e.sql.size()), SQLITE_PREPARE_PERSISTENT, &s,
                             nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot prepare " + e.sql + ": " + sqlite3_errmsg(db.get()));
      stmt.reset(s);
    }
    sqlite3_stmt* s = stmt.get();
    sqlite3_reset(s);
    for (std::size_t i = 0; i < e.values.size(); ++i) {
      const Value& v = e.values[i];
      const int at = static_cast<int>(i + 1);
      switch (v.type) {
        case 'I': sqlite3_bind_int64(s, at, std::stoll(v.text)); break;
        case 'R': sqlite3_bind_double(s, at, std::stod(v.text)); break;
        case 'T': sqlite3_bind_text(s, at, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC); break;
        case 'B': {
          const std::string blob = fromHex(v.text);
          sqlite3_bind_blob(s, at, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
          break;
        }
        default: sqlite3_bind_null(s, at);
      }
    }
    for (long r = 0; r < e.rows && sqlite3_step(s) == SQLITE_ROW; ++r, ++rows) {
      const int columns = sqlite3_column_count(s);
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_INTEGER: bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c) & 1); break;
          case SQLITE_FLOAT: bytes += sqlite3_column_double(s, c) > 0; break;
          case SQLITE_TEXT: bytes += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, c))); break;
          default: break;
        }
      }
    }
    if (e.rows == 0) sqlite3_step(s);  // a write, or a read whose rows were not asked for
  }
  return rows;
}

// The parameter marks ("?", ":name") to PostgreSQL's "$1"..., outside
// quotes, as Qt's driver passes them.
std::string numberedMarks(const std::string& sql) {
  std::string out;
  char quote = 0;
  int n = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' || (c == ':' && i + 1 < sql.size() && std::isalnum(static_cast<unsigned char>(sql[i + 1])))) {
      while (i + 1 < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_')) ++i;
      out += '$' + std::to_string(++n);
      continue;
    }
    out += c;
  }
  return out;
}

struct PgCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

long replayPostgres(const std::string& conninfo, const std::vector<Execution>& trace, std::size_t& bytes) {
  const std::unique_ptr<PGconn, PgCloser> conn(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn.get()));
  std::map<std::string, std::string> names;
  long rows = 0;
  for (const Execution& e : trace) {
    // SQLite's own statements (PRAGMA) have no counterpart there.
    if (e.sql.starts_with("PRAGMA") || e.sql.starts_with("pragma")) continue;
    auto [it, fresh] = names.try_emplace(e.sql, "s" + std::to_string(names.size()));
    if (fresh) {
      const Result r(PQprepare(conn.get(), it->second.c_str(), numberedMarks(e.sql).c_str(), 0, nullptr));
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error("cannot prepare " + e.sql + ": " + PQerrorMessage(conn.get()));
    }
    std::vector<const char*> params;
    for (const Value& v : e.values) params.push_back(v.type == 'N' ? nullptr : v.text.c_str());
    const Result r(PQexecPrepared(conn.get(), it->second.c_str(), static_cast<int>(params.size()), params.data(),
                                  nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
      throw std::runtime_error("cannot run " + e.sql + ": " + PQerrorMessage(conn.get()));
    const int tuples = std::min<int>(PQntuples(r.get()), static_cast<int>(std::min<long>(e.rows, 1L << 30)));
    const int fields = PQnfields(r.get());
    for (int t = 0; t < tuples; ++t, ++rows)
      for (int f = 0; f < fields; ++f) bytes += static_cast<std::size_t>(PQgetlength(r.get(), t, f));
  }
  return rows;
}

// ---- the page files

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
};

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

struct PageFile {
  std::string name;
  std::string bytes;
};

std::vector<PageFile> pageFiles(const std::string& from) {
  std::vector<PageFile> files;
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".wmf" && ext != ".wsy") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back({entry.path().filename().string(), bytes.str()});
  }
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.name < b.name; });
  return files;
}

Fd unnamedFile(const std::string& folder, const std::string& bytes) {
  Fd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  require(fd.fd >= 0, "O_TMPFILE in " + folder);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.fd, bytes.data() + done, bytes.size() - done);
    require(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

void nameFile(const Fd& fd, const std::string& path) {
  ::unlink(path.c_str());
  const std::string self = "/proc/self/fd/" + std::to_string(fd.fd);
  require(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0, "linkat " + path);
}

void syncFolder(const std::string& folder) {
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  require(dir.fd >= 0 && ::fsync(dir.fd) == 0, "fsync " + folder);
}

void writePages(const std::vector<PageFile>& files, const std::string& to, const std::string& mode) {
  fs::create_directories(to);
  if (mode == "each") {
    for (const PageFile& f : files) {
      const Fd fd = unnamedFile(to, f.bytes);
      require(::fsync(fd.fd) == 0, "fsync");
      nameFile(fd, to + "/" + f.name);
    }
  } else {
    std::vector<Fd> written;
    for (const PageFile& f : files) {
      written.push_back(unnamedFile(to, f.bytes));
      if (mode == "together") ::sync_file_range(written.back().fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (mode == "together") {
      for (const Fd& fd : written) require(::fsync(fd.fd) == 0, "fsync");
    } else {
      require(written.empty() || ::syncfs(written.front().fd) == 0, "syncfs");
    }
    for (std::size_t i = 0; i < files.size(); ++i) nameFile(written[i], to + "/" + files[i].name);
  }
  syncFolder(to);
}

// ---- the PDF

std::string pdfString(const std::string& cp1252) {
  std::string s = "(";
  for (const char c : cp1252) {
    if (c == '(' || c == ')' || c == '\\') s += '\\';
    s += c;
  }
  return s + ")";
}

std::string deflated(const std::string& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("deflate");
  out.resize(size);
  return out;
}

// The page in PDF points; y from the top of the page image.
std::string pageContent(const rt::wmf::Page& page) {
  std::string c;
  char buffer[128];
  const double scale = 72.0 / 1000.0;
  const auto y = [&](int v) { return (page.height - v) * scale; };
  for (const rt::wmf::Line& l : page.lines) {
    std::snprintf(buffer, sizeof buffer, "%.2f %.2f m %.2f %.2f l S\n", l.x1 * scale, y(l.y1), l.x2 * scale, y(l.y2));
    c += buffer;
  }
  c += "BT\n";
  for (const rt::wmf::TextRun& t : page.texts) {
    std::snprintf(buffer, sizeof buffer, "/F%d %.1f Tf 1 0 0 1 %.2f %.2f Tm ", t.font.weight >= 600 ? 2 : 1,
                  t.font.height * scale, t.x * scale, y(t.y + t.font.height));
    c += buffer;
    c += pdfString(t.text);
    c += " Tj\n";
  }
  return c + "ET\n";
}

std::string minimalPdf(const std::vector<rt::wmf::Page>& pages) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  const auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::size_t n = pages.size();
  // 1 catalog, 2 pages, 3 and 4 fonts, then a page and its content each.
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    const rt::wmf::Page& p = pages[i];
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width * 72 / 1000) + " " +
           std::to_string(p.height * 72 / 1000) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
           std::to_string(6 + 2 * i) + " 0 R >>");
    const std::string content = deflated(pageContent(p));
    object("<< /Length " + std::to_string(content.size()) + " /Filter /FlateDecode >>\nstream\n" + content +
           "\nendstream");
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const std::size_t o : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void writePdf(const std::vector<rt::wmf::Page>& pages, const std::string& out) {
  const std::string pdf = minimalPdf(pages);
  const std::string folder = fs::path(out).parent_path().string();
  fs::create_directories(folder);
  const Fd fd = unnamedFile(folder, pdf);
  require(::fsync(fd.fd) == 0, "fsync");
  nameFile(fd, out);
  syncFolder(folder);
}

std::vector<rt::wmf::Page> pagesOf(const std::string& from) {
  std::vector<rt::wmf::Page> pages;
  for (const PageFile& f : pageFiles(from))
    if (f.name.ends_with(".wmf"))
      pages.push_back(rt::wmf::decode({reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size()}));
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && (args[0] == "queries-sqlite" || args[0] == "queries-postgres")) {
      const std::vector<Execution> trace = readTrace(args[2]);
      long rows = 0;
      std::size_t bytes = 0;
      const double s = medianSeconds([&] {
        bytes = 0;
        rows = args[0] == "queries-sqlite" ? replaySqlite(args[1], trace, bytes) : replayPostgres(args[1], trace, bytes);
      });
      std::printf("seconds %.4f statements %zu rows %ld read %zu\n", s, trace.size(), rows, bytes);
      return 0;
    }
    if (args.size() == 4 && args[0] == "pages" && (args[3] == "each" || args[3] == "together" || args[3] == "syncfs")) {
      const std::vector<PageFile> files = pageFiles(args[1]);
      const double s = medianSeconds([&] { writePages(files, args[2], args[3]); });
      std::printf("seconds %.4f files %zu\n", s, files.size());
      return 0;
    }
    if (args.size() == 3 && args[0] == "pdf") {
      const std::vector<rt::wmf::Page> pages = pagesOf(args[1]);
      const double s = medianSeconds([&] { writePdf(pages, args[2]); });
      std::printf("seconds %.4f pages %zu bytes %ju\n", s, pages.size(), static_cast<std::uintmax_t>(fs::file_size(args[2])));
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: floor_bench queries-sqlite DB TRACE | queries-postgres CONNINFO TRACE | "
               "pages FROM TO each|together|syncfs | pdf FROM OUT\n");
  return 64;
}
