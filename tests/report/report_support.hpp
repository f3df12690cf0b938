#pragma once
// Test helpers for reports: images made in memory, and PDFs read back through poppler's
// command-line tools.

#include <map>
#include <string>
#include <vector>

namespace hb::test {

// A w × h PNG (8-bit RGBA, a diagonal gradient) and a baseline JPEG of the same picture.
std::string makePNG(int w, int h);
std::string makeJPEG(int w, int h);
// A w × h JPEG of four-channel CMYK pixels, as print work flows write them.
std::string makeCMYKJPEG(int w, int h);

// Runs a shell command and returns its standard output; throws when it exits non-zero.
std::string run(const std::string& command);
// Runs a shell command; its standard output and its exit status.
struct CommandResult {
  std::string output;
  int status = 0;
};
CommandResult runStatus(const std::string& command);

// qpdf's structural check of a PDF file: its messages, warnings included; empty when the file
// is sound.
std::string qpdfProblems(const std::string& path);

// One word of `pdftotext -bbox-layout`, its box converted to millimetres.
struct PdfWord {
  int page = 0;  // from 1
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;
};

// A PDF written to a file, and what poppler reads from it. Writing it adds a test failure when
// qpdf finds the file damaged or warns about it: every PDF a test builds is checked.
class PdfFile {
 public:
  PdfFile(const std::string& path, const std::string& bytes);
  const std::string& path() const { return path_; }
  std::vector<PdfWord> words() const;
  // The words of a page, joined by single spaces in the order they are drawn, left to right.
  std::string pageText(int page) const;
  // pdftotext's reading of the whole document in logical order (right-to-left words as they
  // were typed), white space as single spaces, without the direction marks it adds.
  std::string text() const;
  // pdfinfo's "Key: value" lines.
  std::map<std::string, std::string> info() const;
  std::string fonts() const;  // pdffonts' table
  int pages() const;
  // The first word with this text (on the page, when given); throws when there is none.
  PdfWord word(const std::string& text, int page = 0) const;

 private:
  std::string path_;
};

// The top of a cell of height h whose text at sizePt shows as this word: the layout puts
// the baseline at top + h / 2 + 0.3 × size, and poppler puts the word's top one ascent above
// the baseline.
double cellTop(const PdfWord& w, double sizePt, double h);

}  // namespace hb::test
