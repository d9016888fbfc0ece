// The module's per-thread export text file.
#include "statement/output/export_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>

namespace lnstm {
namespace {

QString nameOf(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

ExportTextFile::ExportTextFile() = default;
ExportTextFile::~ExportTextFile() { close(); }

bool ExportTextFile::openForReading() {
  // Also drops an index begun by create() and not yet committed, so a read must not come between
  // create() and commit().
  close();
  reading_ = std::make_unique<QFile>(nameOf(MYPREVIEWFILENAME.view()));
  return reading_->open(QIODevice::ReadOnly);
}

std::int64_t ExportTextFile::bytes() const {
  return reading_ && reading_->isOpen() ? static_cast<std::int64_t>(reading_->size()) : 0;
}

void ExportTextFile::close() {
  reading_.reset();
  writing_.reset();
}

bool ExportTextFile::copyTo(rt::files::NewFile& copy) {
  // Cleared first, so that after a false return a non-zero readError() means the source failed,
  // and 0 means the reason is in copy.error().
  readError_ = 0;
  const std::string source(MYPREVIEWFILENAME.view());
  const rt::files::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    readError_ = errno;
    return false;
  }
  if (!copy.open()) return false;
  char buffer[64 * 1024];
  // Reads until end of file, as one read may return less than asked: 150000 bytes could come as
  // 65536, 65536 and 18928, then 0. An interrupted read is simply repeated.
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      readError_ = errno;
      return false;
    }
    if (got == 0) break;
    if (!copy.write({buffer, static_cast<std::size_t>(got)})) return false;
  }
  copy.startSync();
  return true;
}

bool ExportTextFile::create(rt::files::TemporaryNames* names) {
  close();
  writing_.emplace(std::string(MYPREVIEWFILENAME.view()), rt::files::Staging::Unnamed, names);
  // On failure writing_ stays set, so that writeError() can still give the reason.
  return writing_->open();
}

void ExportTextFile::append() {
  if (!writing_) return;
  std::string line(ASC4.STRING.trimmed());
  line += "\r\n";
  writing_->write(line);  // a failure sticks and is told by finish()
}

void ExportTextFile::startSync() {
  if (writing_) writing_->startSync();
}

bool ExportTextFile::writesInto() const { return writing_ && writing_->writesInto(); }

// False as well when no index was begun; writeError() is then 0, which PageFiles::fail turns into
// EIO.
bool ExportTextFile::finish() { return writing_ && writing_->finish(); }

bool ExportTextFile::commit() {
  const bool committed = writing_ && writing_->putInPlace();
  // Released only on success: after a failed commit the caller still reads writeError().
  if (committed) writing_.reset();
  return committed;
}

int ExportTextFile::writeError() const { return writing_ ? writing_->error() : 0; }

ExportTextFile& exportTextFile() {
  thread_local ExportTextFile file;
  return file;
}

}  // namespace lnstm
