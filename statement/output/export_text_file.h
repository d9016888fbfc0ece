// The module's export text file: one record of 255 characters per line,
// the file named by MYPREVIEWFILENAME. The page export uses it to test and
// copy the page images and to write the index file.
//
// One instance per thread, set up on the thread's first use and released
// when the thread ends; it holds no open file between two uses (closing is
// also its destructor's job). The file name belongs to the instance, so
// two threads exporting at once never name each other's files.
//
// Lines end with "\r\n" (the index is a Windows-born format) and carry no
// trailing blanks of the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/text/fixed_text.h"

class QFile;
class QSaveFile;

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
  void close();                // closes without keeping an unfinished index

  // Copies the named (closed) file to a new name, replacing a file of that
  // name; false when the copy was not made.
  bool copyTo(const std::string& target) const;

  // Index writing: begin a new version of the named file, append records,
  // then commit, which replaces the old file in one rename. An index that
  // is not committed leaves the old file as it was.
  bool create();
  void append();  // the record ASC4 as one line
  bool commit();

 private:
  std::unique_ptr<QFile> reading_;
  std::unique_ptr<QSaveFile> writing_;
};

// The calling thread's export text file.
ExportTextFile& exportTextFile();

}  // namespace lnstm
