// The printer settings of the report engine.
//
// One set per thread: the settings made before a report is opened stay in
// force until it has been closed, and its pages print with them. They
// outlive the statement call.
#pragma once

#include <string>

namespace rt {

struct PrinterSettings {
  std::string deviceName;    // a CUPS queue name; empty: the system default
  bool printToFile = false;  // "Disco": pages go into fileName as PDF
  std::string fileName;
  int copies = 1;
  std::string documentName;  // UTF-8: the job's title in the queue, the PDF's title; empty: none
};

PrinterSettings& printer();  // the calling thread's settings

}  // namespace rt
