#include "LocalZone.h"

#include <cstdlib>
#include <ctime>

namespace testing_support {

TLocalZone::TLocalZone(const char* zone) {
  if (const char* old = std::getenv("TZ"))
    FOld = old;
  setenv("TZ", zone, 1);
  tzset();
}

TLocalZone::~TLocalZone() {
  // An empty TZ means UTC, an absent one the machine's zone: which it was comes back.
  if (FOld)
    setenv("TZ", FOld->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

} // namespace testing_support
