// The desk's and the settings' file choosers: Qt's own file dialog (never
// the desktop's), in Spanish whatever the system's locale: its dates and
// sizes written in the application's locale (Spanish), which the file
// model would take from the system's (with LANG=C.UTF-8, English months).
#pragma once

#include <QIdentityProxyModel>
#include <QString>

class QWidget;

namespace app {

// The file model's "Fecha de modificación" and "Tamaño" columns in the
// application's locale; every other column as the model gives it.
class LocalizedFileDetails : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

// An existing file chosen (empty: none). `filter` as QFileDialog takes it.
QString chooseExistingFile(QWidget* parent, const QString& title, const QString& start, const QString& filter);
// An existing folder chosen (empty: none).
QString chooseFolder(QWidget* parent, const QString& title, const QString& start);

}  // namespace app
