// The file choosers (see file_dialogs.h).
#include "programs/settings/file_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>

namespace app {
namespace {

// The file model's columns: name, size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Runs a dialog its caller has already configured and returns the first selected path. Cancelling
// gives an empty string, the same answer as an empty selection.
QString chosen(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The proxy rewrites the text of the file list, which only Qt's own dialog lets it do, hence the
  // option set just before. The dialog is the proxy's parent and deletes it.
  dialog.setProxyModel(new LocalizedFileDetails(&dialog));
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

}  // namespace

QVariant LocalizedFileDetails::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  const bool detail = index.column() == kDateColumn || index.column() == kSizeColumn;
  // Icons, alignment and the other columns pass through untouched, as does everything when the
  // source is not a file model.
  if (!files || role != Qt::DisplayRole || !detail) return QIdentityProxyModel::data(index, role);
  // The view's index belongs to the proxy, while the file model understands only its own, so it is
  // mapped first.
  const QFileInfo info = files->fileInfo(mapToSource(index));
  if (index.column() == kDateColumn) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
  return info.isDir() ? QString() : QLocale().formattedDataSize(info.size());
}

QString chooseExistingFile(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
  QFileDialog dialog(parent, title, start, filter);
  dialog.setObjectName(QStringLiteral("fileDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  return chosen(dialog);
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog dialog(parent, title, start);
  dialog.setObjectName(QStringLiteral("folderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return chosen(dialog);
}

}  // namespace app
