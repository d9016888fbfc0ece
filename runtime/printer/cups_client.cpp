// The print server's answers (cups_client.h), through the libcups
// that Qt's CUPS plugin loads, instead of linking libcups into the run
// time.
//
// Linked directly, libcups (and what it needs: gnutls, kerberos, avahi)
// was mapped and relocated at every start of every program on the run
// time, for a PDF statement and for `lnstm --help` as well; Qt's own CUPS
// support is a plugin, loaded with the first printer. The functions are
// found in the client by name at their first call, each typed by its own
// declaration in cups.h, so the compiler checks every call.
#include "runtime/printer/cups_client.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <dlfcn.h>

#include <memory>
#include <string_view>

namespace rt {
namespace {

// The client by the versioned name Qt's CUPS plugin is linked against.
// By the time a queue is asked about, QPrinterInfo has loaded the plugin
// and with it the client, which this only finds again; it stays loaded
// for the life of the process, as the plugin does.
void* cupsClient() {
  static void* const client = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  return client;
}

template <class Function>
Function* cupsFunction(const char* name) {
  void* const client = cupsClient();
  return client ? reinterpret_cast<Function*>(dlsym(client, name)) : nullptr;
}

}  // namespace

bool cupsQueueAcceptsJobs(const std::string& name, const std::string& instance) {
  static auto* const getNamedDest = cupsFunction<decltype(cupsGetNamedDest)>("cupsGetNamedDest");
  static auto* const freeDests = cupsFunction<decltype(cupsFreeDests)>("cupsFreeDests");
  static auto* const getOption = cupsFunction<decltype(cupsGetOption)>("cupsGetOption");
  if (!getNamedDest || !freeDests || !getOption) return false;
  const std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest(
      getNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str()),
      [](cups_dest_t* d) { freeDests(1, d); });
  if (!dest) return false;
  const char* accepting = getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  return accepting == nullptr || std::string_view(accepting) == "true";
}

std::string cupsServerName() {
  static auto* const server = cupsFunction<decltype(::cupsServer)>("cupsServer");
  const char* const name = server ? server() : nullptr;
  return name ? name : "";
}

bool cupsServerAnswers() {
  static auto* const server = cupsFunction<decltype(::cupsServer)>("cupsServer");
  static auto* const port = cupsFunction<decltype(::ippPort)>("ippPort");
  static auto* const encryption = cupsFunction<decltype(::cupsEncryption)>("cupsEncryption");
  static auto* const connect = cupsFunction<decltype(::httpConnect2)>("httpConnect2");
  static auto* const close = cupsFunction<decltype(::httpClose)>("httpClose");
  if (!server || !port || !encryption || !connect || !close) return false;
  constexpr int kAnyAddressFamily = 0;  // a socket path, IPv4 or IPv6, as the server's name says
  constexpr int kWaitMs = 5000;
  http_t* const http = connect(server(), port(), nullptr, kAnyAddressFamily, encryption(), 1, kWaitMs, nullptr);
  if (http == nullptr) return false;
  close(http);
  return true;
}

CupsAnswer cupsLastAnswer() {
  static auto* const lastError = cupsFunction<decltype(::cupsLastError)>("cupsLastError");
  static auto* const lastErrorString = cupsFunction<decltype(::cupsLastErrorString)>("cupsLastErrorString");
  static auto* const errorString = cupsFunction<decltype(::ippErrorString)>("ippErrorString");
  if (!lastError || !lastErrorString || !errorString) return {};
  constexpr int kFirstUnsuccessful = 0x0100;  // IPP's successful codes are 0x0000-0x00FF
  const ipp_status_t status = lastError();
  if (static_cast<int>(status) < kFirstUnsuccessful) return {};
  const char* const why = lastErrorString();
  std::string reason = why != nullptr ? why : "";
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  if (reason.empty()) reason = errorString(status);
  return {false, reason};
}

}  // namespace rt
