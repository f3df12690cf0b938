// The report methods through the method table: their JSON arguments and results.

#include "bridge/methods.hpp"
#include "report/options.hpp"
#include "report/report_support.hpp"
#include "support/support.hpp"

#include <fstream>

namespace hb::test {
namespace {

class ReportBridge : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
  }
  Result<Json> call(const std::string& method, const Json& args) {
    return MethodTable::instance().call(*app, method, args);
  }
  RecordingDesktop desktop;
};

TEST_F(ReportBridge, EveryReportMethodIsRegistered) {
  for (const char* name : {"ExportCSV", "ExportReportCSV", "ChooseReportLogo", "SavePDF",
                           "PreviewPDF", "PreviewCustomizedPDF"})
    EXPECT_TRUE(MethodTable::instance().has(name)) << name;
}

TEST_F(ReportBridge, CancelledDialogsAreNullAndAnEmptyPath) {
  EXPECT_EQ(must(call("ChooseReportLogo", Json::array())).dump(), "null");
  EXPECT_EQ(must(call("ExportCSV", Json::array())).dump(), R"("")");
  EXPECT_EQ(must(call("ExportReportCSV", Json::array({"", "", ""}))).dump(), R"("")");
}

TEST_F(ReportBridge, LogoRecordAndOptionsRecord) {
  const std::string png = makePNG(8, 8);
  std::ofstream(dir.file("logo.png"), std::ios::binary) << png;
  desktop.dialogAnswers = {dir.file("logo.png")};
  EXPECT_EQ(must(call("ChooseReportLogo", Json::array())),
            Json({{"name", "logo.png"}, {"base64", base64Encode(png)}, {"mimeType", "image/png"}}));

  // Missing keys and null are empty texts; unknown keys are ignored.
  auto preview = must(call("PreviewCustomizedPDF",
                           Json::parse(R"(["", "", "", {"title": "Q1", "paymentUrl": null,
                                           "extra": 1}])")));
  ASSERT_TRUE(preview.is_string());
  EXPECT_TRUE(base64Decode(preview.get<std::string>())->starts_with("%PDF-"));
  EXPECT_TRUE(must(call("PreviewCustomizedPDF", Json::parse(R"(["", "", "", null])"))).is_string());

  const struct {
    const char* args;
    const char* error;
  } refused[] = {
      {R"(["", "", "", {"title": 5}])", "PreviewCustomizedPDF argument 4: "},
      {R"(["", "", "", "options"])", "PreviewCustomizedPDF argument 4: "},
      {R"(["", "", ""])", "PreviewCustomizedPDF expects 4 arguments, got 3"},
      {R"(["", "", "", {"logoBase64": "@@@@"}])", "Logo could not be decoded."},
  };
  for (const auto& c : refused) {
    const std::string error = errorOf(call("PreviewCustomizedPDF", Json::parse(c.args)));
    EXPECT_TRUE(error.starts_with(c.error)) << c.args << ": " << error;
  }
}

}  // namespace
}  // namespace hb::test
