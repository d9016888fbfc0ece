// What the printer asks the print server beside Qt's print support, which
// does not tell it: whether the server answers at all, whether a queue
// takes jobs, and the server's answer to the job just sent. Reached
// through libcups as Qt's CUPS plugin loads it (cups_client.cpp), so that
// the client is not mapped at every start.
#pragma once

#include <string>

namespace rt {

// Whether the queue NAME (with INSTANCE, empty for none) takes jobs now;
// false for a queue the server cannot name now, and without libcups.
bool cupsQueueAcceptsJobs(const std::string& name, const std::string& instance);

// The print server's name as the client sees it (CUPS_SERVER, the
// client's configuration or its default socket); empty without libcups.
std::string cupsServerName();

// Whether the print server answers a connection within a few seconds;
// false without libcups.
bool cupsServerAnswers();

// The print system's last answer on this thread: whether it was one of
// IPP's successful codes, and the server's reason when it was not.
struct CupsAnswer {
  bool successful = true;
  std::string reason;
};
CupsAnswer cupsLastAnswer();

}  // namespace rt
