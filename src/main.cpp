// Without the window shell: runs the service's start-up and shut-down and says where the data
// folder is.

#include <iostream>

#include "startup/startup.hpp"

int main() {
  auto started = hb::startServiceOrExit();
  std::cout << "Hourbeacon data folder: " << started.dataDir << std::endl;
  std::stop_source stop;
  (void)started.app->ServiceStartup(stop.get_token());
  stop.request_stop();
  if (auto r = started.app->ServiceShutdown(); !r) started.app->log(r.error().message);
  return 0;
}
