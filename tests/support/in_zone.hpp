#pragma once
// Runs a test body's local-calendar code in a given time zone.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace hb::test {

// Runs the test body's local-calendar code in another zone and puts TZ back afterwards.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace hb::test
