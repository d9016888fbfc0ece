// Printing page images: owns the path from a list of page images (held in
// memory or in files) to paper (a CUPS queue through QPrinter's native
// format) or to a PDF file (print-to-file, through the PDF writer of page
// images). For a queue every page is read before anything is sent, so a
// document is printed whole or not at all. A PDF is made page by page and
// handed, as it grows, to a new file beside the one it replaces (only
// what has not yet been handed over waits in memory): the new file
// replaces the old one whole or leaves it as it was, or is written into
// the device or FIFO at its name (runtime/files/new_file.h). Every failure
// comes back as an OutputOutcome with its reason.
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
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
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

// Why a page image did not read: damaged, gone from its file (as a
// cleaner of the temporary folder leaves it), or not readable.
std::string whyUnreadable(const wmf::StoredPage& image, const std::exception& e) {
  if (dynamic_cast<const wmf::FormatError*>(&e) != nullptr) return "la imagen está dañada";
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "no hay memoria suficiente";
  struct stat st {};
  if (!image.file().empty() && ::stat(image.file().c_str(), &st) != 0)
    return errno == ENOENT ? "la imagen ya no existe" : files::describe(errno);
  return "la imagen no se pudo leer";
}

// Reads one page image; the first that does not read ends the reading
// with the reason, and nothing is printed.
OutputOutcome readPage(const std::vector<wmf::StoredPage>& images, std::size_t i, wmf::Page& page) {
  try {
    page = images[i].page();
    return outputDone();
  } catch (const std::exception& e) {
    const std::string& file = images[i].file();
    return outputFailed("No se pudo leer la página " + std::to_string(i + 1) +
                        (file.empty() ? "" : " (" + file + ")") + ": " + whyUnreadable(images[i], e) +
                        "; no se imprimió nada");
  }
}

OutputOutcome readPages(const std::vector<wmf::StoredPage>& images, std::vector<wmf::Page>& pages) {
  pages.clear();
  pages.reserve(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (OutputOutcome read = readPage(images, i, pages.emplace_back()); !read.ok()) return read;
  }
  return outputDone();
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

std::string serverUnreachable() {
  return "no se pudo conectar con el servidor de impresión " + cupsServerName();
}

// The CUPS queue to print to: the one named, or the system default. Qt
// lists no printer and no default when the print server does not answer,
// as if there were none: a printer missing from Qt's list is only called
// missing once the server has answered.
OutputOutcome chooseQueue(const std::string& deviceName, QString& queue) {
  if (deviceName.empty()) {
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (def.isNull() && !cupsServerAnswers())
      return outputFailed("No se puede usar la impresora predeterminada: " + serverUnreachable() +
                          "; no se imprimió nada");
    if (def.isNull()) return outputFailed("No hay una impresora predeterminada; no se imprimió nada");
    queue = def.printerName();
    return outputDone();
  }
  queue = fromBytes(deviceName);
  if (QPrinterInfo::availablePrinterNames().contains(queue)) return outputDone();
  if (!cupsServerAnswers())
    return outputFailed("No se puede usar la impresora " + deviceName + ": " + serverUnreachable() +
                        "; no se imprimió nada");
  return outputFailed("La impresora " + deviceName + " no existe; no se imprimió nada");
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
OutputOutcome checkOutputFile(const std::string& fileName) {
  if (fileName.empty()) return outputFailed("No se indicó el archivo de impresión; no se imprimió nada");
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
  if (error != 0) return outputFailed("No se puede escribir el archivo " + fileName + ": " + files::describe(error));
  return outputDone();
}

// The file of the PDF: written beside the file it replaces, put in its
// place only when every byte is on the disk; the folder cleared of what
// killed writers left there, unless its holder does that for the run.
files::NewFile openOutputFile(const PrinterSettings& settings) {
  files::NewFile file(settings.fileName);
  file.open();  // a failure sticks and is told when the file is put in place
  if (!file.writesInto() && !settings.outputFolderHeld)
    files::removeAbandonedTemporaries(files::folderOf(settings.fileName));
  return file;
}

// The folder is synced for the rename, unless its holder syncs it for the
// name it gives the file; a device or FIFO written into has no new name to
// keep.
OutputOutcome putOutputFileInPlace(files::NewFile& file, const PrinterSettings& settings) {
  const bool placed = file.putInPlace();
  int error = placed ? 0 : file.error();
  if (placed && !file.writesInto() && !settings.outputFolderHeld)
    error = files::syncFolder(files::folderOf(file.target()));
  if (error != 0)
    return outputFailed("No se pudo escribir el archivo " + file.target() + ": " + files::describe(error));
  return outputDone();
}

// The paper of the first page, with no margins: page images are laid out
// from the paper's corner.
QPageLayout layoutOf(const wmf::Page& first, bool landscape) {
  return QPageLayout(paperOf(first), isLandscape(first, landscape) ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

// What an exception that ends the output says to the user.
std::string reasonOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "no hay memoria suficiente";
  return e.what();
}

// Draws the pages one per sheet of the device, whose paper is `paper` in
// its pixels, the whole document `sets` times over; fails when the device
// refuses a page (Qt gives no reason for that) or a page does not play.
OutputOutcome drawPages(QPagedPaintDevice& device, const QRectF& paper, const std::vector<wmf::Page>& pages,
                        int sets) {
  QPainter painter;
  if (!painter.begin(&device)) return outputFailed("");
  const QRectF target(0, 0, paper.width(), paper.height());
  OutputOutcome drawn = outputDone();
  bool first = true;
  wmf::Player player(painter);
  for (int set = 0; drawn.ok() && set < sets; ++set) {
    for (const wmf::Page& page : pages) {
      if (!first && !device.newPage()) {
        drawn = outputFailed("");
        break;
      }
      first = false;
      try {
        player.play(page, fitKeepingAspect(page, target));
      } catch (const std::exception& e) {
        drawn = outputFailed(reasonOf(e));
        break;
      }
    }
  }
  if (!painter.end() && drawn.ok()) return outputFailed("");
  return drawn;
}

// A file gets every copy written out, as a printer writing into a file
// would. The PDF is made page by page by the writer made for page images
// (pdf_writer.h: the words where a high-resolution printer's PDF puts
// them) and handed as it grows to a new file beside the one it replaces,
// so that writing it to the disk is in this code's hands: every write
// checked, the old file replaced only by a whole new one.
//
// The pages are read and drawn one at a time and the PDF does not wait in
// memory, so that the memory a statement takes does not grow with its
// pages; a page that does not read leaves the file as it was, the new one
// being discarded unnamed. A write the file refused (a full disk) stops
// the handing over; the writer goes on to the end and the file's own
// error is told when it is to be put in place, or when the writer fails
// after it, as the first cause.
OutputOutcome printToFile(const std::vector<wmf::StoredPage>& images, const PrinterSettings& settings,
                          bool landscape, int copies) {
  wmf::Page page;
  if (OutputOutcome read = readPage(images, 0, page); !read.ok()) return read;
  if (OutputOutcome usable = checkOutputFile(settings.fileName); !usable.ok()) return usable;
  files::NewFile file = openOutputFile(settings);
  // A name that cannot be opened (a FIFO that nobody reads) fails before
  // any page is drawn.
  if (file.error() != 0) return putOutputFileInPlace(file, settings);
  try {
    PdfWriter writer(layoutOf(page, landscape), [&file](std::string_view bytes) { return file.write(bytes); });
    if (!settings.documentName.empty()) writer.setTitle(QString::fromStdString(settings.documentName));
    for (int set = 0; set < copies; ++set) {
      for (std::size_t i = 0; i < images.size(); ++i) {
        if (set > 0 || i > 0) {
          if (OutputOutcome read = readPage(images, i, page); !read.ok()) return read;
        }
        writer.addPage(page);
      }
    }
    writer.finish();
  } catch (const std::exception& e) {
    if (file.error() != 0) return putOutputFileInPlace(file, settings);
    // The writer's own reason, such as a font that cannot be embedded.
    return outputFailed("No se pudo imprimir en el archivo " + settings.fileName + ": " + reasonOf(e));
  }
  return putOutputFileInPlace(file, settings);
}

// Qt hands the document to the server when its painter ends (the job
// made and sent at once) and does not tell whether the server took it: a
// job refused then (a quota spent, a document too big, the server gone
// since the queue was asked) would pass as printed. The server's answer to
// that request is the print system's last answer on this thread, which
// the lock keeps from any other request of this process.
OutputOutcome jobTaken(const QString& queue) {
  const CupsAnswer answer = cupsLastAnswer();
  if (answer.successful) return outputDone();
  return outputFailed("La impresora " + queue.toStdString() + " no aceptó el trabajo: " + answer.reason +
                      "; no se imprimió nada");
}

// A queue makes its copies itself.
OutputOutcome printToQueue(const std::vector<wmf::Page>& pages, const PrinterSettings& settings, bool landscape,
                           int copies) {
  const auto printSystem = lockPrintSystem();  // until the printer is gone
  QString queue;
  if (OutputOutcome chosen = chooseQueue(settings.deviceName, queue); !chosen.ok()) return chosen;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::NativeFormat);
  printer.setPrinterName(queue);
  if (!printer.isValid() || !acceptsJobs(queue))
    return outputFailed("La impresora " + queue.toStdString() + " no acepta trabajos; no se imprimió nada");
  if (!settings.documentName.empty()) printer.setDocName(QString::fromStdString(settings.documentName));
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(pages.front(), landscape));
  printer.setCopyCount(copies);
  if (const OutputOutcome drawn = drawPages(printer, printer.paperRect(QPrinter::DevicePixel), pages, 1);
      !drawn.ok()) {
    const std::string failure = "No se pudo imprimir en la impresora " + queue.toStdString();
    return outputFailed(drawn.reason.empty() ? failure : failure + ": " + drawn.reason);
  }
  return jobTaken(queue);
}

}  // namespace

OutputOutcome printPages(const std::vector<wmf::StoredPage>& pageImages, const PrinterSettings& settings,
                         bool landscape) {
  if (pageImages.empty()) return outputDone();  // nothing to print is not a failure
  // A copy count below one would print nothing while reporting success.
  const int copies = std::max(settings.copies, 1);
  if (settings.printToFile) return printToFile(pageImages, settings, landscape, copies);
  // A queue gets the document whole or not at all: every page is read
  // before anything is sent.
  std::vector<wmf::Page> pages;
  if (OutputOutcome read = readPages(pageImages, pages); !read.ok()) return read;
  return printToQueue(pages, settings, landscape, copies);
}

}  // namespace rt
