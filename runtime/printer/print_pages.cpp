// Printing page images: owns the path from a list of page image files to
// paper (a CUPS queue through QPrinter's native format) or to a PDF file
// (print-to-file). Every page is read before anything is sent, so a
// document is printed whole or not at all.
#include "runtime/printer/print_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRectF>
#include <QString>

#include <cups/cups.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include "runtime/wmf/metafile.h"

namespace rt {
namespace {

// Texts of the file system and of CUPS are bytes; Qt wants them decoded.
QString fromBytes(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Reads every page image; the first that does not read ends the reading
// with the reason, and nothing is printed.
std::string readPages(const std::vector<std::string>& files, std::vector<wmf::Page>& pages) {
  pages.clear();
  pages.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      pages.push_back(wmf::readFile(files[i]));
    } catch (const std::exception&) {
      return "No se pudo leer la pagina " + std::to_string(i + 1) + " (" + files[i] +
             "); no se imprimio nada";
    }
  }
  return {};
}

// The paper of a page image: Letter when it is 8.5 by 11 inches, else a
// paper of its own size. Sizes are given upright; orientation apart.
QPageSize paperOf(const wmf::Page& page) {
  const int shortSide = std::min(page.width, page.height);
  const int longSide = std::max(page.width, page.height);
  if (shortSide == 8500 && longSide == 11000) return QPageSize(QPageSize::Letter);
  return QPageSize(QSizeF(shortSide / 1000.0, longSide / 1000.0), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
}

bool isLandscape(const wmf::Page& page, bool landscape) { return landscape || page.width > page.height; }

// The largest rectangle of the page's proportions centred in the target.
QRectF fitKeepingAspect(const wmf::Page& page, const QRectF& target) {
  if (page.width <= 0 || page.height <= 0) return target;
  const double scale = std::min(target.width() / page.width, target.height() / page.height);
  const QSizeF size(page.width * scale, page.height * scale);
  return QRectF(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2,
                size.width(), size.height());
}

// The CUPS queue to print to: the one named, or the system default.
std::string chooseQueue(const std::string& deviceName, QString& queue) {
  if (deviceName.empty()) {
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (def.isNull()) return "No hay una impresora predeterminada; no se imprimio nada";
    queue = def.printerName();
    return {};
  }
  queue = fromBytes(deviceName);
  if (!QPrinterInfo::availablePrinterNames().contains(queue))
    return "La impresora " + deviceName + " no existe; no se imprimio nada";
  return {};
}

// Qt hands a job to a queue that turns jobs away and says nothing of it,
// so the queue is asked first. A queue the server cannot name now would
// lose the job as well.
bool acceptsJobs(const QString& queue) {
  const QByteArray name = queue.section('/', 0, 0).toLocal8Bit();
  const QByteArray instance = queue.section('/', 1).toLocal8Bit();
  const std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest(
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                       instance.isEmpty() ? nullptr : instance.constData()),
      [](cups_dest_t* d) { cupsFreeDests(1, d); });
  if (!dest) return false;
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  return accepting == nullptr || std::string_view(accepting) == "true";
}

// Print-to-file needs a name and a folder that takes a new file.
std::string checkOutputFile(const std::string& fileName) {
  if (fileName.empty()) return "No se indico el archivo de impresion; no se imprimio nada";
  const QFileInfo target(fromBytes(fileName));
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir() || !folder.isWritable() || target.isDir() ||
      (target.exists() && !target.isWritable()))
    return "No se puede escribir el archivo " + fileName;
  return {};
}

bool fileWasWritten(const std::string& fileName) {
  const QFileInfo written(fromBytes(fileName));
  return written.exists() && written.size() > 0;
}

void setPaper(QPrinter& printer, const wmf::Page& first, bool landscape) {
  printer.setFullPage(true);  // page images are laid out from the paper's corner
  printer.setPageLayout(QPageLayout(paperOf(first),
                                    isLandscape(first, landscape) ? QPageLayout::Landscape
                                                                  : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
}

// Draws the pages one per sheet, the whole document `sets` times over;
// false when the device refuses a page.
bool drawPages(QPrinter& printer, QPainter& painter, const std::vector<wmf::Page>& pages, int sets) {
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF target(0, 0, paper.width(), paper.height());
  bool first = true;
  for (int set = 0; set < sets; ++set) {
    for (const wmf::Page& page : pages) {
      if (!first && !printer.newPage()) return false;
      first = false;
      try {
        wmf::play(page, painter, fitKeepingAspect(page, target));
      } catch (const std::exception&) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::string printPages(const std::vector<std::string>& pageFiles, const PrinterSettings& settings,
                       bool landscape) {
  std::vector<wmf::Page> pages;
  if (std::string error = readPages(pageFiles, pages); !error.empty()) return error;
  if (pages.empty()) return {};  // nothing to print is not a failure

  const auto printSystem = lockPrintSystem();  // until the printer is gone
  QPrinter printer(QPrinter::HighResolution);
  std::string where;
  if (settings.printToFile) {
    if (std::string error = checkOutputFile(settings.fileName); !error.empty()) return error;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fromBytes(settings.fileName));
    where = "el archivo " + settings.fileName;
  } else {
    QString queue;
    if (std::string error = chooseQueue(settings.deviceName, queue); !error.empty()) return error;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
    if (!printer.isValid() || !acceptsJobs(queue))
      return "La impresora " + queue.toStdString() + " no acepta trabajos; no se imprimio nada";
    where = "la impresora " + queue.toStdString();
  }
  if (!settings.documentName.empty()) printer.setDocName(QString::fromStdString(settings.documentName));
  setPaper(printer, pages.front(), landscape);
  // A copy count below one would print nothing while reporting success.
  const int copies = std::max(settings.copies, 1);
  // A queue makes its copies itself; a file gets every copy written out,
  // as a printer writing into a file would.
  printer.setCopyCount(settings.printToFile ? 1 : copies);

  QPainter painter;
  if (!painter.begin(&printer)) return "No se pudo imprimir en " + where;
  const bool drawn = drawPages(printer, painter, pages, settings.printToFile ? copies : 1);
  const bool ended = painter.end();
  if (!drawn || !ended) return "No se pudo imprimir en " + where;
  if (settings.printToFile && !fileWasWritten(settings.fileName))
    return "No se pudo escribir el archivo " + settings.fileName;
  return {};
}

}  // namespace rt
