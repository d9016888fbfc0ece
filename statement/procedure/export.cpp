// The module's only exported symbol.
#include "statement/procedure/lnstm.h"

extern "C" __attribute__((visibility("default"))) void LNSTM() { lnstm::runStatement(); }
