// Printing page images: owns the path from a list of page images (held in
// memory or in files) to paper (a CUPS queue through QPrinter's native
// format) or to a PDF file (print-to-file, through the PDF writer of page
// images). For a queue every page is read before anything is sent, so a
// document is printed whole or not at all; a PDF is made page by page in
// memory and replaces the file whole or leaves it as it was, or is written
// into the device or FIFO at its name (runtime/files/new_file.h).
#include "runtime/printer/print_pages.h"

#include <QByteArray>
#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRectF>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include "runtime/files/files.h"
#include "runtime/files/new_file.h"
#include "runtime/printer/cups_client.h"
#include "runtime/printer/pdf_writer.h"
#include "runtime/wmf/metafile.h"

namespace rt {
namespace {

// Texts of the file system and of CUPS are bytes; Qt wants them decoded.
QString fromBytes(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Reads every page image; the first that does not read ends the reading
// with the reason, and nothing is printed.
std::string unreadablePage(const std::vector<wmf::StoredPage>& images, std::size_t i) {
  const std::string& file = images[i].file();
  return "No se pudo leer la página " + std::to_string(i + 1) + (file.empty() ? "" : " (" + file + ")") +
         "; no se imprimió nada";
}

bool readPage(const std::vector<wmf::StoredPage>& images, std::size_t i, wmf::Page& page) {
  try {
    page = images[i].page();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string readPages(const std::vector<wmf::StoredPage>& images, std::vector<wmf::Page>& pages) {
  pages.clear();
  pages.reserve(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!readPage(images, i, pages.emplace_back())) return unreadablePage(images, i);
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
    if (def.isNull()) return "No hay una impresora predeterminada; no se imprimió nada";
    queue = def.printerName();
    return {};
  }
  queue = fromBytes(deviceName);
  if (!QPrinterInfo::availablePrinterNames().contains(queue))
    return "La impresora " + deviceName + " no existe; no se imprimió nada";
  return {};
}

// Qt hands a job to a queue that turns jobs away and says nothing of it,
// so the queue is asked first. A queue the server cannot name now would
// lose the job as well.
bool acceptsJobs(const QString& queue) {
  return cupsQueueAcceptsJobs(queue.section('/', 0, 0).toLocal8Bit().toStdString(),
                              queue.section('/', 1).toLocal8Bit().toStdString());
}

// Print-to-file needs a name and a name it may take: a folder (made when
// missing) that takes a new file, and no folder, socket or read-only file
// at the name; a file that stands there is replaced, never written
// through. A device or a FIFO there is written into instead, as a plain
// open would (runtime/files/new_file.h), whatever its folder allows.
std::string checkOutputFile(const std::string& fileName) {
  if (fileName.empty()) return "No se indicó el archivo de impresión; no se imprimió nada";
  const files::TargetCheck target = files::checkTarget(fileName);
  int error = target.error;
  if (error == 0 && !target.writtenInto) {
    const std::string folder = files::folderOf(fileName);
    error = files::makeFolders(folder);
    if (error == 0 && ::access(folder.c_str(), W_OK) != 0) error = errno;
    struct stat existing {};
    if (error == 0 && ::lstat(fileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::access(fileName.c_str(), W_OK) != 0)
      error = errno;
  }
  if (error != 0) return "No se puede escribir el archivo " + fileName + ": " + files::describe(error);
  return {};
}

// The file of the PDF: written beside the file it replaces, put in its
// place only when every byte is on the disk.
files::NewFile openOutputFile(const std::string& fileName) {
  files::NewFile file(fileName);
  file.open();  // a failure sticks and is told when the file is put in place
  if (!file.writesInto()) files::removeAbandonedTemporaries(files::folderOf(fileName));
  return file;
}

// The folder is synced for the rename; a device or FIFO written into has
// no new name to keep.
std::string putOutputFileInPlace(files::NewFile& file) {
  const bool placed = file.putInPlace();
  int error = placed ? 0 : file.error();
  if (placed && !file.writesInto()) error = files::syncFolder(files::folderOf(file.target()));
  if (error != 0) return "No se pudo escribir el archivo " + file.target() + ": " + files::describe(error);
  return {};
}

// The paper of the first page, with no margins: page images are laid out
// from the paper's corner.
QPageLayout layoutOf(const wmf::Page& first, bool landscape) {
  return QPageLayout(paperOf(first), isLandscape(first, landscape) ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

// Draws the pages one per sheet of the device, whose paper is `paper` in
// its pixels, the whole document `sets` times over; false when the device
// refuses a page or a page does not play.
bool drawPages(QPagedPaintDevice& device, const QRectF& paper, const std::vector<wmf::Page>& pages, int sets) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const QRectF target(0, 0, paper.width(), paper.height());
  bool drawn = true;
  bool first = true;
  wmf::Player player(painter);
  for (int set = 0; drawn && set < sets; ++set) {
    for (const wmf::Page& page : pages) {
      if (!first && !device.newPage()) {
        drawn = false;
        break;
      }
      first = false;
      try {
        player.play(page, fitKeepingAspect(page, target));
      } catch (const std::exception&) {
        drawn = false;
        break;
      }
    }
  }
  return painter.end() && drawn;
}

// A file gets every copy written out, as a printer writing into a file
// would. The PDF is made page by page by the writer made for page images
// (pdf_writer.h: every glyph where a high-resolution printer's PDF puts
// it) and handed as it grows to a new file beside the one it replaces,
// so that writing it to the disk is in this code's hands: every write
// checked, the old file replaced only by a whole new one.
//
// The pages are read and drawn one at a time and the PDF does not wait in
// memory, so that the memory a statement takes does not grow with its
// pages; a page that does not read leaves the file as it was, the new one
// being discarded unnamed.
std::string printToFile(const std::vector<wmf::StoredPage>& images, const PrinterSettings& settings, bool landscape,
                        int copies) {
  wmf::Page page;
  if (!readPage(images, 0, page)) return unreadablePage(images, 0);
  if (std::string error = checkOutputFile(settings.fileName); !error.empty()) return error;
  files::NewFile file = openOutputFile(settings.fileName);
  // A name that cannot be opened (a FIFO that nobody reads) fails before
  // any page is drawn.
  if (file.error() != 0) return putOutputFileInPlace(file);
  try {
    PdfWriter writer(layoutOf(page, landscape), [&file](std::string_view bytes) { return file.write(bytes); });
    if (!settings.documentName.empty()) writer.setTitle(QString::fromStdString(settings.documentName));
    for (int set = 0; set < copies; ++set) {
      for (std::size_t i = 0; i < images.size(); ++i) {
        if ((set > 0 || i > 0) && !readPage(images, i, page)) return unreadablePage(images, i);
        writer.addPage(page);
      }
    }
    writer.finish();
  } catch (const std::exception& e) {
    // The reason, such as a font that cannot be embedded, goes with it.
    return "No se pudo imprimir en el archivo " + settings.fileName + ": " + e.what();
  }
  return putOutputFileInPlace(file);
}

// A queue makes its copies itself.
std::string printToQueue(const std::vector<wmf::Page>& pages, const PrinterSettings& settings, bool landscape,
                         int copies) {
  const auto printSystem = lockPrintSystem();  // until the printer is gone
  QString queue;
  if (std::string error = chooseQueue(settings.deviceName, queue); !error.empty()) return error;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::NativeFormat);
  printer.setPrinterName(queue);
  if (!printer.isValid() || !acceptsJobs(queue))
    return "La impresora " + queue.toStdString() + " no acepta trabajos; no se imprimió nada";
  if (!settings.documentName.empty()) printer.setDocName(QString::fromStdString(settings.documentName));
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(pages.front(), landscape));
  printer.setCopyCount(copies);
  if (!drawPages(printer, printer.paperRect(QPrinter::DevicePixel), pages, 1))
    return "No se pudo imprimir en la impresora " + queue.toStdString();
  return {};
}

}  // namespace

std::string printPages(const std::vector<wmf::StoredPage>& pageImages, const PrinterSettings& settings,
                       bool landscape) {
  if (pageImages.empty()) return {};  // nothing to print is not a failure
  // A copy count below one would print nothing while reporting success.
  const int copies = std::max(settings.copies, 1);
  if (settings.printToFile) return printToFile(pageImages, settings, landscape, copies);
  // A queue gets the document whole or not at all: every page is read
  // before anything is sent.
  std::vector<wmf::Page> pages;
  if (std::string error = readPages(pageImages, pages); !error.empty()) return error;
  return printToQueue(pages, settings, landscape, copies);
}

}  // namespace rt
