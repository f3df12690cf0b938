// Without the window shell: runs a command of the command line, or else the service's start-up
// and shut-down and says where the data folder is.

#include <iostream>

#include "cli/run.hpp"
#include "startup/startup.hpp"

int main(int argc, char** argv) {
  if (argc > 1)
    return hb::cli::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), {},
                                   std::cout, std::cerr);
  auto started = hb::startServiceOrExit();
  std::cout << "Hourbeacon data folder: " << started.dataDir << std::endl;
  std::stop_source stop;
  (void)started.app->ServiceStartup(stop.get_token());
  stop.request_stop();
  if (auto r = started.app->ServiceShutdown(); !r) started.app->log(r.error().message);
  return 0;
}
