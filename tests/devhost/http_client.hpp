#pragma once
// Test support: a development host on a temporary data folder, reached over a real loopback
// socket, and a reader for its event stream.

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/codec.hpp"
#include "devhost.hpp"
#include "support/support.hpp"

namespace hb::devhost::test {

// A wait that only guards against a hang; the tests never depend on how long things take.
inline constexpr std::chrono::seconds kHangGuard{30};

Json parseJson(const std::string& text);

class DevhostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual Options options();

  // POST /bridge/call; the whole reply object. The HTTP status must be 200.
  Json call(const std::string& method, Json args = Json::array());
  // POST /bridge/call with a body as it stands; the response.
  httplib::Result postRaw(const std::string& path, const std::string& body,
                          const httplib::Headers& headers = {});
  httplib::Result get(const std::string& path, const httplib::Headers& headers = {});
  Json getJson(const std::string& path);
  // Queues a dialog answer through POST /test/dialog.
  void queueDialog(const Json& answer);
  // The value of a call that must succeed.
  Json value(const std::string& method, Json args = Json::array());

  hb::test::TempDir dir;
  std::unique_ptr<Devhost> host;
  std::unique_ptr<httplib::Client> client;
};

// Reads GET /bridge/events on its own thread and keeps everything it received.
class EventReader {
 public:
  EventReader(int port, httplib::Headers headers = {});
  ~EventReader();

  // Waits until the received text contains `needle` `times` times (or the stream ended);
  // whether it does.
  bool waitFor(const std::string& needle, int times = 1);
  // Waits until the request is over; whether it ended (the hang guard did not fire).
  bool waitForEnd();
  std::string text() const;
  int status() const;  // 0 until the response arrived

 private:
  httplib::Client client_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  int status_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

int count(const std::string& haystack, const std::string& needle);

}  // namespace hb::devhost::test
