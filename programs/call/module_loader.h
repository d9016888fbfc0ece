// Loading the statement module into a program's process, as the payroll
// application does: the shared library liblnstm.so and its one procedure.
#pragma once

#include <QLibrary>
#include <memory>
#include <string>

namespace app {

using ModuleProcedure = void (*)();

class StatementModule {
 public:
  // Finds the module: $LNSTM_MODULE when set, else the installed private
  // library folder (../lib/<multiarch>/lnstm under /usr), else ../lib (the
  // build tree), both from the executable's folder. Throws
  // std::runtime_error with a clear message when it cannot be loaded.
  StatementModule();
  void call() const { procedure_(); }

 private:
  std::unique_ptr<QLibrary> library_;
  ModuleProcedure procedure_ = nullptr;
};

}  // namespace app
