// The printer settings of the report engine, and the lock of the print
// system.
//
// One set of settings per thread: the settings made before a report is
// opened stay in force until it has been closed, and its pages print with
// them. They outlive the statement call.
#pragma once

#include <mutex>
#include <string>

namespace rt {

struct PrinterSettings {
  std::string deviceName;    // a CUPS queue name; empty: the system default
  bool printToFile = false;  // "Disco": pages go into fileName as PDF
  std::string fileName;
  int copies = 1;
  std::string documentName;  // UTF-8: the job's title in the queue, the PDF's title; empty: none
  // The folder of fileName is held by whoever runs this thread's reports
  // (a bulk run, under its folder lock), who clears it of abandoned
  // temporaries once as it begins and makes the final name of each file
  // durable when it renames the file there: a PDF written into it neither
  // looks through the whole folder (with a statement per loan, a run's time
  // grew with the square of its loans) nor syncs the folder for a name the
  // run replaces.
  bool outputFolderHeld = false;
};

PrinterSettings& printer();  // the calling thread's settings

// The print system's client side (CUPS, as Qt's print support reaches it)
// is not safe on two threads at once: it looks host names up with
// gethostbyname, whose answer lives in one static buffer. Whatever asks it
// for printers or hands it a job holds this lock, once per process.
[[nodiscard]] std::unique_lock<std::mutex> lockPrintSystem();

}  // namespace rt
