// The module's per-thread export text file.
#include "statement/output/export_text_file.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace lnstm {
namespace {

QString nameOf(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

ExportTextFile::ExportTextFile() = default;
ExportTextFile::~ExportTextFile() { close(); }

bool ExportTextFile::openForReading() {
  close();
  reading_ = std::make_unique<QFile>(nameOf(MYPREVIEWFILENAME.view()));
  return reading_->open(QIODevice::ReadOnly);
}

std::int64_t ExportTextFile::bytes() const {
  return reading_ && reading_->isOpen() ? static_cast<std::int64_t>(reading_->size()) : 0;
}

void ExportTextFile::close() {
  reading_.reset();
  if (writing_) writing_->cancelWriting();
  writing_.reset();
}

bool ExportTextFile::copyTo(const std::string& target) const {
  std::error_code error;
  const bool copied = std::filesystem::copy_file(
      std::string(MYPREVIEWFILENAME.view()), target,
      std::filesystem::copy_options::overwrite_existing, error);
  return copied && !error;
}

bool ExportTextFile::create() {
  close();
  writing_ = std::make_unique<QSaveFile>(nameOf(MYPREVIEWFILENAME.view()));
  return writing_->open(QIODevice::WriteOnly);
}

void ExportTextFile::append() {
  if (!writing_ || !writing_->isOpen()) return;
  const std::string_view line = ASC4.STRING.trimmed();
  writing_->write(line.data(), static_cast<qint64>(line.size()));
  writing_->write("\r\n", 2);
}

bool ExportTextFile::commit() {
  const bool committed = writing_ && writing_->isOpen() && writing_->commit();
  writing_.reset();
  return committed;
}

ExportTextFile& exportTextFile() {
  thread_local ExportTextFile file;
  return file;
}

}  // namespace lnstm
