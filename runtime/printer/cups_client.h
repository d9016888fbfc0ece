// The one question the printer asks the print server beside Qt's print
// support: whether a queue takes jobs, which Qt does not tell. Reached
// through libcups as Qt's CUPS plugin loads it (cups_client.cpp), so that
// the client is not mapped at every start.
#pragma once

#include <string>

namespace rt {

// Whether the queue NAME (with INSTANCE, empty for none) takes jobs now;
// false for a queue the server cannot name now, and without libcups.
bool cupsQueueAcceptsJobs(const std::string& name, const std::string& instance);

}  // namespace rt
