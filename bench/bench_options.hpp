#pragma once
// The options of the Google Benchmark programs over generated data. Apart from bench_support.hpp:
// including Google Benchmark's header needs its library, which the plain timing programs do not
// link.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Reads this program's own options, --entries=N and --data=FOLDER, and hands the rest to
// Google Benchmark; false when an option is unknown to both (the program then ends).
inline bool initialize(int argc, char** argv, int64_t& entries, std::filesystem::path& data) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--entries="))
      entries = std::stoll(std::string(arg.substr(10)));
    else if (arg.starts_with("--data="))
      data = std::string(arg.substr(7));
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  return !benchmark::ReportUnrecognizedArguments(restCount, rest.data());
}

}  // namespace bench
