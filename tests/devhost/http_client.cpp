/*
 * Gives the devhost tests a client side: each DevhostTest starts a Devhost on a data folder inside
 * its temporary directory, opens an HTTP client to it on the loopback address, and shuts the host
 * down after the test. Bridge calls go out as JSON POSTs through postRaw. call checks the HTTP
 * status and content type and parses the reply, and value also requires the reply's ok to be true.
 * EventReader holds one streaming GET open on a background thread and appends every chunk to a
 * buffer under a mutex. It wakes waiters through a condition variable, so tests can block until
 * some text arrives or the stream ends.
 */
#include "http_client.hpp"

namespace hb::devhost::test {

Json parseJson(const std::string& text) {
  // Parsing without exceptions yields a discarded value on bad input, so a non-JSON body becomes a
  // recorded failure that shows the text instead of an exception.
  Json j = Json::parse(text, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << "not JSON: " << text;
  return j;
}

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // The search resumes after the whole match, so matches never overlap: "aa" in "aaaa" counts 2,
  // not 3.
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

Options DevhostTest::options() {
  Options o;
  o.dataDir = dir.file("data");
  return o;
}

void DevhostTest::SetUp() {
  auto started = Devhost::start(options());
  ASSERT_TRUE(started) << started.error().message;
  // If the ASSERT fails it returns from SetUp and leaves host null, which TearDown checks before
  // shutting down.
  host = std::move(*started);
  client = std::make_unique<httplib::Client>(kLoopback, host->port());
  client->set_read_timeout(kHangGuard);
}

void DevhostTest::TearDown() {
  client.reset();
  if (host) {
    auto r = host->shutdown();
    EXPECT_TRUE(r) << r.error().message;
  }
}

httplib::Result DevhostTest::postRaw(const std::string& path, const std::string& body,
                                     const httplib::Headers& headers) {
  return client->Post(path.c_str(), headers, body, "application/json");
}

httplib::Result DevhostTest::get(const std::string& path, const httplib::Headers& headers) {
  return client->Get(path.c_str(), headers);
}

Json DevhostTest::call(const std::string& method, Json args) {
  auto res = postRaw("/bridge/call", Json{{"method", method}, {"args", std::move(args)}}.dump());
  if (!res) {
    ADD_FAILURE() << "no response to " << method << ": " << httplib::to_string(res.error());
    // Returning null lets the test go on; the failure is already recorded.
    return nullptr;
  }
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  return parseJson(res->body);
}

Json DevhostTest::value(const std::string& method, Json args) {
  Json reply = call(method, std::move(args));
  if (reply.value("ok", Json(false)) != Json(true)) {
    ADD_FAILURE() << method << " failed: " << reply.dump();
    // Throwing stops the test here, since later steps would use a value that isn't there.
    throw std::runtime_error(method + " failed");
  }
  return reply["value"];
}

Json DevhostTest::getJson(const std::string& path) {
  auto res = get(path);
  if (!res) {
    ADD_FAILURE() << "no response to GET " << path;
    return nullptr;
  }
  EXPECT_EQ(res->status, 200) << res->body;
  return parseJson(res->body);
}

void DevhostTest::queueDialog(const Json& answer) {
  auto res = postRaw("/test/dialog", answer.dump());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
}

EventReader::EventReader(int port, httplib::Headers headers) : client_(kLoopback, port) {
  client_.set_read_timeout(kHangGuard);
  // The headers are moved into the lambda because the constructor's parameter is gone by the time
  // the thread runs.
  thread_ = std::thread([this, headers = std::move(headers)] {
    auto res = client_.Get(
        "/bridge/events", headers,
        [this](const httplib::Response& response) {
          std::lock_guard lock(mu_);
          status_ = response.status;
          cv_.notify_all();
          return true;
        },
        [this](const char* data, size_t size) {
          std::lock_guard lock(mu_);
          text_.append(data, size);
          cv_.notify_all();
          return true;
        });
    std::lock_guard lock(mu_);
    // If the handlers never ran, the finished result fills in status and text. ended_ is set even
    // when the request failed, so every waiter wakes.
    if (res && status_ == 0) status_ = res->status;
    if (res && text_.empty()) text_ = res->body;
    ended_ = true;
    cv_.notify_all();
  });
}

EventReader::~EventReader() {
  // Stopping the client breaks the open stream, so the thread's Get returns and join doesn't wait
  // out the hang guard.
  client_.stop();
  thread_.join();
}

bool EventReader::waitFor(const std::string& needle, int times) {
  std::unique_lock lock(mu_);
  // This returns early when the stream ends and then counts again, so an ended stream without the
  // text gives false at once instead of after 30 seconds.
  cv_.wait_for(lock, kHangGuard, [&] { return ended_ || count(text_, needle) >= times; });
  return count(text_, needle) >= times;
}

bool EventReader::waitForEnd() {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, kHangGuard, [&] { return ended_; });
}

std::string EventReader::text() const {
  std::lock_guard lock(mu_);
  return text_;
}

int EventReader::status() const {
  std::lock_guard lock(mu_);
  return status_;
}

}  // namespace hb::devhost::test
