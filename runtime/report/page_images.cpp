// The private temporary folder of a report run's page images.
#include "runtime/report/page_images.h"

#include <cstdio>
#include <stdexcept>

#include <QDir>
#include <QTemporaryDir>

namespace rt::report {

namespace {

// Page queue entries hold a path of at most 256 characters; a longer
// temporary folder would cut the paths, so it falls back to /tmp.
constexpr qsizetype kLongestFolder = 256 - 24;

QString folderTemplate() {
  QString base = QDir::tempPath();
  if (base.size() > kLongestFolder - 20) base = QStringLiteral("/tmp");
  return base + QStringLiteral("/lnstm-pages-XXXXXX");
}

}  // namespace

PageImages::PageImages() = default;
PageImages::~PageImages() = default;  // QTemporaryDir removes the folder

void PageImages::createFolder() {
  // QTemporaryDir creates the folder with an unguessable name and 0700.
  auto dir = std::make_unique<QTemporaryDir>(folderTemplate());
  if (!dir->isValid())
    throw std::runtime_error("no se pudo crear la carpeta de las imagenes de pagina: " + dir->errorString().toStdString());
  dir_ = std::move(dir);
}

std::string PageImages::write(const wmf::Page& page) {
  if (!dir_) createFolder();
  char name[32];
  std::snprintf(name, sizeof name, "page%05zu.wmf", files_.size() + 1);
  const std::string path = dir_->filePath(QString::fromLatin1(name)).toStdString();
  wmf::writeFile(page, path);
  files_.push_back(path);
  return path;
}

std::string PageImages::folder() const { return dir_ ? dir_->path().toStdString() : std::string(); }

void PageImages::removeAll() {
  files_.clear();
  dir_.reset();
}

}  // namespace rt::report
