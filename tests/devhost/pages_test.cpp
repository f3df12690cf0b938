// Serving the pages: the announcement in the start page, content types, 404s, and a folder of
// built pages that never serves anything outside itself.

#include <filesystem>
#include <fstream>

#include "assets/assets.hpp"
#include "http_client.hpp"
#include "core/quoting.hpp"

namespace hb::devhost::test {
namespace {

// Missing parent folders are created first, so nested paths such as assets/ can be written
// directly. Binary mode keeps line breaks as given.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The announcement goes right after the first real head start tag, matched without regard to case
// and keeping its attributes. A header tag doesn't count. With no head at all, including an empty
// page, it goes at the very start.
TEST(Announcement, IsTheFirstThingInHead) {
  const std::string a(kAnnouncement);
  struct Case {
    std::string html, expected;
  };
  const Case cases[] = {
      {"<!doctype html><html><head><meta charset=\"UTF-8\"></head></html>",
       "<!doctype html><html><head>" + a + "<meta charset=\"UTF-8\"></head></html>"},
      {"<HTML><HEAD lang=\"en\">\n<title>x</title>",
       "<HTML><HEAD lang=\"en\">" + a + "\n<title>x</title>"},
      // <header> is not <head>.
      {"<body><header>t</header></body>", a + "<body><header>t</header></body>"},
      {"<html><header></header><head><title>x", "<html><header></header><head>" + a + "<title>x"},
      {"", a},
  };
  for (const auto& c : cases) EXPECT_EQ(injectAnnouncement(c.html), c.expected) << c.html;
}

// Points the host at a pages folder built inside the temp directory, next to a file outside it
// that a symbolic link inside the folder targets.
class FolderPagesTest : public DevhostTest {
 protected:
  Options options() override {
    Options o = DevhostTest::options();
    auto pages = dir.path() / "dist";
    writeFile(pages / "index.html",
              "<!doctype html>\n<html lang=\"en\">\n  <head>\n    <title>HourBeacon</title>\n"
              "    <script type=\"module\" src=\"/assets/index-1a2b.js\"></script>\n  </head>\n"
              "  <body><div id=\"root\"></div></body>\n</html>\n");
    writeFile(pages / "assets" / "index-1a2b.js", "console.log('pages');\n");
    writeFile(pages / "assets" / "index-1a2b.css", "body{}\n");
    writeFile(pages / "favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    writeFile(dir.path() / "secret.txt", "not for browsers");
    // The link's target lies outside the pages folder, so following it would serve a file the
    // folder doesn't hold.
    std::filesystem::create_symlink(dir.path() / "secret.txt", pages / "link.txt");
    o.pagesDir = pages.string();
    return o;
  }
};

TEST_F(FolderPagesTest, StartPageCarriesTheAnnouncement) {
  // The root, the explicit index path and a query string must all reach the same start page.
  for (const char* path : {"/", "/index.html", "/?window=timer"}) {
    SCOPED_TRACE(path);
    auto res = get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // The check pins the exact place: between the head tag and the title, with the file's own
    // indentation kept around it.
    EXPECT_NE(res->body.find("  <head>" + std::string(kAnnouncement) + "\n    <title>"),
              std::string::npos)
        << res->body;
    // The marker must appear exactly once in the served page.
    EXPECT_EQ(count(res->body, "__HOURBEACON__"), 1);
  }
}

TEST_F(FolderPagesTest, FilesComeWithTheirContentTypes) {
  struct Case {
    const char* path;
    const char* type;
    const char* body;
  };
  const Case cases[] = {
      {"/assets/index-1a2b.js", "text/javascript; charset=utf-8", "console.log('pages');\n"},
      {"/assets/index-1a2b.css", "text/css; charset=utf-8", "body{}\n"},
      {"/favicon.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, c.body);
    // Only the start page is altered; other files come back byte for byte and without the marker.
    EXPECT_EQ(res->body.find("__HOURBEACON__"), std::string::npos);
  }
}

TEST_F(FolderPagesTest, NothingOutsideTheFolderIsServed) {
  // Covered here: a missing file, folder paths with and without a slash, climbs out with .. in
  // plain and percent-encoded form, and the symbolic link.
  for (const char* path :
       {"/missing.js", "/assets/", "/assets", "/../secret.txt", "/assets/../../secret.txt",
        "/%2e%2e/secret.txt", "/link.txt", "/..%2fsecret.txt"}) {
    SCOPED_TRACE(path);
    auto res = get(path);
    ASSERT_TRUE(res);
    // Either refusal code passes; what matters is that the outside file's text never appears.
    EXPECT_TRUE(res->status == 404 || res->status == 400) << res->status;
    EXPECT_EQ(res->body.find("not for browsers"), std::string::npos);
  }
}

// The host is started directly instead of through the fixture, because start has to fail here.
TEST(PagesFolder, WithoutAnIndexTheHostDoesNotStart) {
  hb::test::TempDir dir;
  Options o;
  o.dataDir = dir.file("data");
  o.pagesDir = dir.file("dist");
  auto host = Devhost::start(o);
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error().message,
            "--pages " + quote(o.pagesDir) + " has no index.html; build the pages first");
  // Refused before the service started: no data folder was made.
  EXPECT_FALSE(std::filesystem::exists(o.dataDir));
}

// With no pagesDir override, the host serves the pages built into the program.
class EmbeddedPagesTest : public DevhostTest {};

TEST_F(EmbeddedPagesTest, StartPageIsTheBuiltPageOrSaysItWasNotBuilt) {
  auto res = get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // Both kinds of build are accepted. With no embedded files the start page is a notice; otherwise
  // it is the embedded index with the announcement added.
  if (assets::files().empty()) {
    EXPECT_NE(res->body.find("The pages were not built"), std::string::npos) << res->body;
  } else {
    const auto* index = assets::find("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(res->body, injectAnnouncement(index->data));
    EXPECT_EQ(count(res->body, "__HOURBEACON__"), 1);
  }
}

TEST_F(EmbeddedPagesTest, EveryEmbeddedFileIsServedAsItIs) {
  for (const auto& file : assets::files()) {
    // The index is skipped because it is served altered, which the test above checks.
    if (file.path == "/index.html") continue;
    SCOPED_TRACE(std::string(file.path));
    auto res = get(std::string(file.path));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), assets::mimeType(file.path));
    EXPECT_EQ(res->body, file.data);
  }
  // A miss is a 404 even when nothing is embedded, so this check runs in every build.
  auto missing = get("/assets/does-not-exist.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

}  // namespace
}  // namespace hb::devhost::test
