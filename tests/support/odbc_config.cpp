// The test program's ODBC configuration (see odbc_config.h).
#include "tests/support/odbc_config.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <QTemporaryDir>

namespace lnstm::test {
namespace {

// Gives the process one private ODBC configuration, made on first use. Both public functions take
// the mutex and reach the same static object, whose constructor writes the two files and then
// points the environment at them. Data sources are kept in memory, and odbc.ini is written out
// from them in full after each change.
struct Configuration {
  QTemporaryDir folder;
  std::map<std::string, std::map<std::string, std::string>> sources;

  Configuration() {
    if (!folder.isValid()) throw std::runtime_error("cannot create a folder for the ODBC configuration");
    std::ofstream drivers(path("odbcinst.ini"));
    drivers << "[" << kPostgresOdbcDriver << "]\nDriver = psqlodbcw.so\n\n"
            << "[" << kMariaDbOdbcDriver << "]\nDriver = libmaodbc.so\n\n"
            << "[" << kSqliteOdbcDriver << "]\nDriver = libsqlite3odbc.so\n\n";
    // A stream that failed to open ignores the writes and stays failed, so this test covers the
    // opening too.
    if (!drivers) throw std::runtime_error("cannot write the tests' odbcinst.ini");
    writeSources();
    ::setenv("ODBCSYSINI", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", path("odbc.ini").c_str(), 1);
  }

  std::string path(const char* name) const { return folder.filePath(QString::fromLatin1(name)).toStdString(); }

  void writeSources() const {
    std::ofstream ini(path("odbc.ini"), std::ios::trunc);
    for (const auto& [name, attributes] : sources) {
      ini << "[" << name << "]\n";
      for (const auto& [key, value] : attributes) ini << key << " = " << value << "\n";
      ini << "\n";
    }
    if (!ini) throw std::runtime_error("cannot write the tests' odbc.ini");
  }
};

std::mutex mutex;

Configuration& configuration() {
  // Built by the first caller. If the constructor throws, the next call tries again. The folder is
  // deleted when the static object is destroyed at program exit.
  static Configuration c;
  return c;
}

}  // namespace

void useTestOdbcConfiguration() {
  const std::lock_guard lock(mutex);
  configuration();
}

void addOdbcDataSource(const std::string& name, const std::map<std::string, std::string>& attributes) {
  const std::lock_guard lock(mutex);
  Configuration& c = configuration();
  // Replaces all attributes of a source with the same name; old ones are not merged in.
  c.sources[name] = attributes;
  c.writeSources();
}

}  // namespace lnstm::test
