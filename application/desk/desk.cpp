// The loan desk (see desk.h).
#include "application/desk/desk.h"

#include <iostream>

namespace app {

int runDesk(const std::optional<std::string>&) {
  std::cerr << "lnstm: el escritorio de prestamos aun no esta disponible\n";
  return 1;
}

}  // namespace app
