// The module's export text file: one record of 255 characters per line,
// the file named by MYPREVIEWFILENAME. The page export uses it to test and
// copy the page images and to write the index file.
//
// One instance per thread, set up on the thread's first use and released
// when the thread ends; it holds no open file between two uses (closing is
// also its destructor's job). The file name belongs to the instance, so
// two threads exporting at once never name each other's files.
//
// Copies and the index are new files (runtime/files/new_file.h): written
// whole beside the file they replace, synced when the caller says, and
// put in its place only when the caller commits them, so that a failure
// or a killed process leaves the earlier files as they were.
//
// Lines end with "\r\n" (the index is a Windows-born format) and carry no
// trailing blanks of the record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/files/new_file.h"
#include "runtime/text/fixed_text.h"

class QFile;

namespace lnstm {

class ExportTextFile {
 public:
  ExportTextFile();
  ~ExportTextFile();
  ExportTextFile(const ExportTextFile&) = delete;
  ExportTextFile& operator=(const ExportTextFile&) = delete;

  rt::CString<255> MYPREVIEWFILENAME;  // at most 254 characters
  struct Record {
    rt::String<255> STRING;
  } ASC4;

  // Opens the named file read-only; false when it cannot be opened.
  bool openForReading();
  std::int64_t bytes() const;  // size of the open file; 0 when none is open
  void close();                // closes; drops an index not committed

  // Copies the named (closed) file into `copy`, a new file that is to
  // replace another: every byte read and written, the disk asked to take
  // them (NewFile::startSync), not yet synced (the caller's finish) nor
  // in place. False when the copy is not whole; copy.error() tells why
  // (or readError(), when the named file could not be read).
  bool copyTo(rt::files::NewFile& copy);
  int readError() const { return readError_; }

  // Index writing: begin a new version of the named file (its temporary
  // name drawn from `names` when given), append records, startSync, finish
  // (every line written and synced), then commit, which puts it in the
  // place of the old file in one rename. An index that is not committed
  // leaves the old file as it was.
  bool create(rt::files::TemporaryNames* names = nullptr);
  void append();  // the record ASC4 as one line
  void startSync();
  bool finish();
  bool commit();
  int writeError() const;  // why the index failed; 0 when it did not
  // The index is a device or FIFO, written into rather than replaced.
  bool writesInto() const;

 private:
  std::unique_ptr<QFile> reading_;
  std::optional<rt::files::NewFile> writing_;
  int readError_ = 0;
};

// The calling thread's export text file.
ExportTextFile& exportTextFile();

}  // namespace lnstm
