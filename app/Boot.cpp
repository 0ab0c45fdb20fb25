#include "app/Boot.h"

namespace petshop {
int Run(const BootOptions&) { return 0; }
}  // namespace petshop
