// The report methods through the method table: their JSON arguments and results.

#include "bridge/methods.hpp"
#include "report/options.hpp"
#include "report/report_support.hpp"
#include "support/support.hpp"

#include <fstream>
#include <regex>

namespace hb::test {
namespace {

// Fixture with a RecordingDesktop attached to the app, so every dialog a bridge method opens takes
// its answer from desktop.dialogAnswers.
class ReportBridge : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
  }
  // Runs a method by its bridge name through callBridge with JSON arguments, so argument counts
  // and types are checked as JSON, not as C++ parameters.
  Result<Json> call(const std::string& method, const Json& args) {
    return callBridge(*app, method, args);
  }
  RecordingDesktop desktop;
};

TEST_F(ReportBridge, EveryReportMethodIsRegistered) {
  // Each report method is looked up by name in the shared MethodTable singleton.
  for (const char* name : {"ExportCSV", "ExportReportCSV", "ChooseReportLogo", "SavePDF",
                           "PreviewPDF", "PreviewCustomizedPDF"})
    EXPECT_TRUE(MethodTable::instance().has(name)) << name;
}

// With no dialog answer queued, each dialog counts as cancelled: the logo chooser returns JSON
// null, and both CSV exports return the empty string. ExportReportCSV still needs its three string
// arguments.
TEST_F(ReportBridge, CancelledDialogsAreNullAndAnEmptyPath) {
  EXPECT_EQ(must(call("ChooseReportLogo", Json::array())).dump(), "null");
  EXPECT_EQ(must(call("ExportCSV", Json::array())).dump(), R"("")");
  EXPECT_EQ(must(call("ExportReportCSV", Json::array({"", "", ""}))).dump(), R"("")");
}

TEST_F(ReportBridge, LogoRecordAndOptionsRecord) {
  const std::string png = makePNG(8, 8);
  std::ofstream(dir.file("logo.png"), std::ios::binary) << png;
  // One queued answer, so the open dialog returns this path.
  desktop.dialogAnswers = {dir.file("logo.png")};
  // The logo record holds three keys: the file's base name, its bytes in base64, and the MIME
  // type.
  EXPECT_EQ(must(call("ChooseReportLogo", Json::array())),
            Json({{"name", "logo.png"}, {"base64", base64Encode(png)}, {"mimeType", "image/png"}}));

  // Missing keys and null are empty texts; unknown keys are ignored.
  auto preview = must(call("PreviewCustomizedPDF",
                           Json::parse(R"(["", "", "", {"title": "Q1", "paymentUrl": null,
                                           "extra": 1}])")));
  // A preview is a base64 string; once decoded it must begin with the PDF signature.
  ASSERT_TRUE(preview.is_string());
  EXPECT_TRUE(base64Decode(preview.get<std::string>())->starts_with("%PDF-"));
  // A null fourth argument is accepted like an options object with no keys.
  EXPECT_TRUE(must(call("PreviewCustomizedPDF", Json::parse(R"(["", "", "", null])"))).is_string());

  // Each refused call pairs its JSON arguments with the start of the expected error. Type errors
  // on argument 4 are matched by prefix only, because the decoder's message follows it.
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

// The PDF of a preview, written to a file for poppler's tools.
PdfFile previewFile(const Json& preview, const std::string& path) {
  // value() throws std::bad_optional_access if the preview is not valid base64, which ends the
  // test with an error.
  return PdfFile(path, base64Decode(preview.get<std::string>()).value());
}

// The link is typed with a non-ASCII host, a non-ASCII letter and a bar. The PDF must hold it as a
// viewer opens it: the host in punycode, "Å" as %C3%85 and "|" as %7C. The label text keeps its
// letters.
TEST_F(ReportBridge, ThePaymentLinkInThePDFIsTheEncodedLink) {
  auto preview = must(call("PreviewCustomizedPDF",
                           Json::array({"", "", "",
                                        {{"paymentUrl", "https://bücher.example/pay?name=Åsa|1"},
                                         {"paymentLabel", "Pay Åsa"}}})));
  const PdfFile pdf = previewFile(preview, dir.file("link.pdf"));
  const std::string links = run("pdfinfo -url " + pdf.path());
  EXPECT_NE(links.find("https://xn--bcher-kva.example/pay?name=%C3%85sa%7C1"), std::string::npos)
      << links;
  EXPECT_NE(pdf.pageText(1).find("Pay Åsa"), std::string::npos) << pdf.pageText(1);
}

TEST_F(ReportBridge, ACMYKLogoIsEmbeddedAsTheJPEGItIs) {
  const std::string cmyk = makeCMYKJPEG(48, 32);
  auto preview = must(
      call("PreviewCustomizedPDF", Json::array({"", "", "", {{"logoBase64", base64Encode(cmyk)}}})));
  const PdfFile pdf = previewFile(preview, dir.file("cmyk.pdf"));
  // pdfimages' table: page, num, type, width, height, color, comp, bpc, enc, ...
  const std::string images = run("pdfimages -list " + pdf.path());
  // The regex matches pdfimages' row for page 1, image 0: 48 by 32, cmyk, 4 components, 8 bits and
  // jpeg encoding. So the CMYK JPEG is embedded without conversion to RGB.
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(\n\s*1\s+0\s+image\s+48\s+32\s+cmyk\s+4\s+8\s+jpeg\s)")))
      << images;
}

// All three previews use identical arguments, so the difference in logoDecodeCount shows the
// decoded logo being reused. The logo is decoded only on the first call.
TEST_F(ReportBridge, PreviewsOfOneLogoDecodeItOnce) {
  const Json args = Json::array({"", "", "", {{"logoBase64", base64Encode(makePNG(300, 200))}}});
  const uint64_t before = logoDecodeCount();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(must(call("PreviewCustomizedPDF", args)).is_string());
  EXPECT_EQ(logoDecodeCount() - before, 1u);
}

}  // namespace
}  // namespace hb::test
