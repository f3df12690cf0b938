#pragma once
// A service on a generated database file (bench/datagen.hpp), opened once and shared by the
// tests of one suite.

#include <memory>
#include <stdexcept>
#include <string>

#include "../bench/datagen.hpp"
#include "support/support.hpp"

namespace hb::test {

class GeneratedService {
 public:
  explicit GeneratedService(const datagen::Spec& spec) : path(dir.file("tockly.sqlite")) {
    auto opened = NewApp(path);
    if (!opened) throw std::runtime_error(opened.error().message);
    app = std::move(*opened);
    auto s = stateOf(*app).conn();
    datagen::generate(s->handle(), spec);
  }
  ~GeneratedService() {
    if (app) (void)stateOf(*app).close();
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<App> app;
};

}  // namespace hb::test
