// hourbeacon-devhost: the service and the pages over HTTP on 127.0.0.1, for browser tests and
// page work. Never installed with the app.

#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "devhost.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = hb::devhost::parseCommandLine(args);
  if (!options) {
    std::cerr << "hourbeacon-devhost: " << options.error().message << "\n\n" << hb::devhost::kUsage;
    return 2;
  }
  if (options->help) {
    std::cout << hb::devhost::kUsage;
    return 0;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait; every other thread (the server's
  // workers included) inherits the blocked mask. SIGUSR2 only wakes that thread at the end.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto host = hb::devhost::Devhost::start(*options);
  if (!host) {
    std::cerr << host.error().message << std::endl;
    return 1;
  }
  hb::devhost::Devhost& devhost = **host;
  // Tests read the port from this first line.
  std::cout << devhost.url() << std::endl;

  std::thread waiter([&] {
    int sig = 0;
    if (sigwait(&signals, &sig) == 0 && sig != SIGUSR2) devhost.requestQuit();
  });
  devhost.waitForQuit();
  auto status = devhost.shutdown();
  // Wakes the waiter if no signal did; a waiter that has already returned ignores it.
  pthread_kill(waiter.native_handle(), SIGUSR2);
  waiter.join();
  if (!status) std::cerr << status.error().message << std::endl;
  return 0;
}
