/*
 * Implements the helpers declared in support.hpp. TempDir makes a fresh folder and deletes it with
 * its contents. RecordingDesktop appends a text line for each call under one mutex and answers
 * dialogs from a scripted queue. ServiceTest opens a service on a new file with the fake clock and
 * a logger that writes into a shared string stream. callBridge and scalar read results back the
 * way a host or a query would see them.
 */
#include "support/support.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <random>

namespace hb::test {

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "hourbeacon-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

// The error_code form keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

FakeClock::FakeClock(std::string_view start) {
  set(start);
}

// On bad text it throws and leaves now unchanged.
void FakeClock::set(std::string_view rfc3339) {
  auto t = parseRFC3339(rfc3339);
  if (!t) throw std::runtime_error("bad clock time");
  now = *t;
}

// Each desktop call holds mu_ while it updates state_ or calls_, so timer() and calls() read a
// consistent copy.
void RecordingDesktop::setTimerWindowSize(int w, int h) {
  std::lock_guard lock(mu_);
  state_.width = w;
  state_.height = h;
  calls_.push_back(fmt::format("size {}x{}", w, h));
}

void RecordingDesktop::showTimerWindow() {
  std::lock_guard lock(mu_);
  state_.visible = true;
  calls_.push_back("show");
}

void RecordingDesktop::hideTimerWindow() {
  std::lock_guard lock(mu_);
  state_.visible = false;
  calls_.push_back("hide");
}

void RecordingDesktop::emitEvent(const std::string& name) {
  std::lock_guard lock(mu_);
  calls_.push_back("event " + name);
}

Result<std::string> RecordingDesktop::saveFileDialog(const SaveDialogOptions& options) {
  std::lock_guard lock(mu_);
  calls_.push_back("save-dialog " + options.defaultName);
  lastSave = options;
  return nextAnswer();
}

// The caller already holds mu_. Answers come first in, first out. An empty queue returns an empty
// string as a success. "error:cancelled by user" becomes dialogCancelled(), and "error:disk full"
// becomes fail("disk full").
Result<std::string> RecordingDesktop::nextAnswer() {
  if (dialogAnswers.empty()) return std::string();
  std::string answer = dialogAnswers.front();
  dialogAnswers.erase(dialogAnswers.begin());
  if (answer == "error:cancelled by user") return dialogCancelled();
  if (answer.starts_with("error:")) return fail(answer.substr(6));
  return answer;
}

Result<std::string> RecordingDesktop::openFileDialog(const OpenDialogOptions& options) {
  std::lock_guard lock(mu_);
  calls_.push_back("open-dialog " + options.title);
  lastOpen = options;
  return nextAnswer();
}

Result<std::string> RecordingDesktop::chooseFolder(const std::string& title) {
  std::lock_guard lock(mu_);
  calls_.push_back("folder-dialog " + title);
  lastFolderTitle = title;
  return nextAnswer();
}

// Records the URL and always succeeds.
Status RecordingDesktop::openURL(const std::string& url) {
  std::lock_guard lock(mu_);
  calls_.push_back("open-url " + url);
  return {};
}

void RecordingDesktop::quit() {
  std::lock_guard lock(mu_);
  calls_.push_back("quit");
}

RecordingDesktop::State RecordingDesktop::timer() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::vector<std::string> RecordingDesktop::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Counts only the "event " lines since the last clear.
int RecordingDesktop::events() const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& c : calls_)
    if (c.starts_with("event ")) ++n;
  return n;
}

// Empties the call list only; the window state is kept.
void RecordingDesktop::clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

// Pattern "%v" logs the message alone, which logLines relies on. The clock function refers to the
// clock member, which is declared before app and so is destroyed after it.
void ServiceTest::SetUp() {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*logText);
  auto logger = std::make_shared<spdlog::logger>("test", sink);
  logger->set_pattern("%v");
  AppOptions options;
  options.logger = logger;
  options.clock = clock.fn();
  auto opened = NewApp(dir.file("tockly.sqlite"), std::move(options));
  // A failed open ends SetUp with app left null, which TearDown checks.
  ASSERT_TRUE(opened) << opened.error().message;
  app = std::move(*opened);
}

void ServiceTest::TearDown() {
  if (app) (void)stateOf(*app).close();
}

std::vector<std::string> ServiceTest::logLines() const {
  std::vector<std::string> out;
  std::istringstream in(logText->str());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// str("") empties the text, and clear() resets the stream's state flags.
void ServiceTest::clearLog() {
  logText->str("");
  logText->clear();
}

Project ServiceTest::makeProject(const std::string& name, std::optional<int64_t> rate) {
  Project p;
  p.name = name;
  p.rateCents = rate;
  return must(app->SaveProject(p));
}

Entry ServiceTest::makeEntry(const std::string& projectId, const std::string& start,
                             const std::string& end, int64_t rate, const std::string& description) {
  Entry e;
  e.projectId = projectId;
  e.startedAt = start;
  e.endedAt = end;
  e.rateCents = rate;
  e.description = description;
  return must(app->SaveEntry(e));
}

// Runs after the base SetUp, because makeProject needs the opened app.
void BridgeServiceTest::SetUp() {
  ServiceTest::SetUp();
  project = makeProject("Alpha");
}

Result<Json> BridgeServiceTest::call(const std::string& method, const Json& args) {
  return callBridge(*app, method, args);
}

// The reply goes through its envelope text and is parsed back. An ok reply yields "value".
// Otherwise "kind" is matched against the names of the five kinds, "field" defaults to empty, and
// an unknown kind throws.
Result<Json> callBridge(App& app, const std::string& method, const Json& args) {
  const std::string text = bridge::envelopeText(bridge::dispatchText(app, {method, args}));
  Json reply = Json::parse(text);
  if (reply.at("ok").get<bool>()) return reply.at("value");
  const std::string kind = reply.at("kind").get<std::string>();
  for (ErrorKind k : {ErrorKind::Internal, ErrorKind::Invalid, ErrorKind::NotFound,
                      ErrorKind::Conflict, ErrorKind::Cancelled})
    if (bridge::kindName(k) == kind)
      return fail(k, reply.value("field", std::string()), reply.at("error").get<std::string>());
  throw std::runtime_error("a reply with an unknown kind: " + text);
}

namespace {

// Steps once: "<no row>" for an empty result, "<null>" for a NULL first column.
std::string firstValue(Stmt& st) {
  auto row = must(st.step());
  if (!row) return "<no row>";
  return st.isNull(0) ? "<null>" : st.text(0);
}

}  // namespace

// Runs on the service's own connection through stateOf.
std::string ServiceTest::scalar(const std::string& sql) {
  auto s = stateOf(*app).conn();
  auto st = must(s->query(sql));
  return firstValue(st);
}

std::string ServiceTest::scalar(const std::string& sql, const std::string& param) {
  auto s = stateOf(*app).conn();
  auto st = must(s->query(sql, param));
  return firstValue(st);
}

// The table name is pasted into the SQL. std::stoll throws if the result is not a number.
int64_t ServiceTest::count(const std::string& table) {
  return std::stoll(scalar("SELECT COUNT(*) FROM " + table));
}

}  // namespace hb::test
