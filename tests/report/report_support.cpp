/*
 * Builds test images in memory and reads PDFs back through command-line tools. makePNG, makeJPEG
 * and makeCMYKJPEG encode synthetic pixels with libspng and libjpeg-turbo and return the encoded
 * bytes as strings. runStatus and run execute shell commands through popen, and every tool call
 * here quotes its file path with shellQuote first. PdfFile writes its bytes to a path and runs
 * qpdfProblems on it during construction; each of its readers then runs a poppler tool on that
 * path again, so pageText and word each run pdftotext anew through words(). cellTop turns a word's
 * box back into the top of the layout cell that drew it.
 */
#include "report/report_support.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/wait.h>
#include <turbojpeg.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace hb::test {

namespace {

// Fills w × h pixels of interleaved 8-bit channels: red rises with x from 40, green rises with y
// from 90, blue stays 200, and a fourth channel is opaque. For w = 10 at x = 5, red is 40 + 750 /
// 10 = 115. Since x < w and y < h, red stays below 190 and green below 210, so no value wraps.
std::vector<unsigned char> pixels(int w, int h, int channels) {
  std::vector<unsigned char> out(static_cast<size_t>(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &out[(static_cast<size_t>(y) * w + x) * channels];
      p[0] = static_cast<unsigned char>(40 + (x * 150) / w);
      p[1] = static_cast<unsigned char>(90 + (y * 120) / h);
      p[2] = 200;
      if (channels == 4) p[3] = 255;
    }
  return out;
}

// Undoes the five entities pdftotext writes. &amp; comes last so that &amp;lt; ends as the literal
// text &lt; and is not turned into <.
std::string unescapeXml(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

// Wraps s in single quotes for the shell, and each quote inside becomes a close-quote, an escaped
// quote and a reopen; a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// Encodes to a memory buffer. The unique_ptr frees the context on every path, the throw included,
// and the buffer is released with free once it has been copied into the string.
std::string makePNG(int w, int h) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                     spng_ctx_free);
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(w);
  ihdr.height = static_cast<uint32_t>(h);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  auto px = pixels(w, h, 4);
  if (spng_encode_image(ctx.get(), px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    throw std::runtime_error("encode test png");
  size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  std::string out(static_cast<const char*>(buf), len);
  free(buf);
  return out;
}

std::string makeJPEG(int w, int h) {
  tjhandle tj = tjInitCompress();
  auto px = pixels(w, h, 3);
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  // Pitch 0 lets TurboJPEG use w × 3 as the row stride; chroma is subsampled 4:2:0 at quality 85.
  if (tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &buf, &len, TJSAMP_420, 85, 0) != 0)
    throw std::runtime_error("encode test jpeg");
  std::string out(reinterpret_cast<const char*>(buf), len);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

std::string makeCMYKJPEG(int w, int h) {
  // Fills CMYK bytes directly instead of using pixels(). Magenta wraps as i × 7 passes 255, black
  // cycles 0 to 63 with the pixel index, and 4:4:4 keeps all four channels at full resolution.
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 10;                                         // cyan
    px[i + 1] = static_cast<unsigned char>(i * 7);       // magenta
    px[i + 2] = 200;                                    // yellow
    px[i + 3] = static_cast<unsigned char>(i / 4 % 64);  // black
  }
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  if (tjCompress2(tj, px.data(), w, 0, h, TJPF_CMYK, &buf, &len, TJSAMP_444, 85, 0) != 0)
    throw std::runtime_error("encode test cmyk jpeg");
  std::string out(reinterpret_cast<const char*>(buf), len);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// Reads standard output in 64 KiB chunks until EOF and captures standard error only when the
// command redirects it. It closes the pipe itself; release keeps the unique_ptr from calling
// pclose a second time. A command ended by a signal reports status -1.
CommandResult runStatus(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  CommandResult out;
  std::array<char, 65536> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.output.append(buf.data(), n);
  const int status = pclose(pipe.release());
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string run(const std::string& command) {
  CommandResult r = runStatus(command);
  if (r.status != 0) throw std::runtime_error("command failed: " + command);
  return std::move(r.output);
}

std::string qpdfProblems(const std::string& path) {
  // qpdf exits with 0 when the file is sound, 3 when it only warns and 2 on errors; warnings
  // (a repaired cross-reference table) go to standard error.
  const CommandResult r = runStatus("qpdf --check " + shellQuote(path) + " 2>&1");
  // Any WARNING in the output makes the result non-empty, even when qpdf exits 0.
  const bool warned = r.output.find("WARNING") != std::string::npos;
  return r.status == 0 && !warned ? std::string() : r.output;
}

PdfFile::PdfFile(const std::string& path, const std::string& bytes) : path_(path) {
  // The temporary stream is flushed and closed at the end of this statement, before qpdf reads the
  // file. ADD_FAILURE is non-fatal, so the test goes on using the file.
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string problems = qpdfProblems(path);
  if (!problems.empty()) ADD_FAILURE() << path << " fails qpdf --check:\n" << problems;
}

// Reads pdftotext's XHTML line by line. Each page element advances the page count, so a word
// before any page tag would get page 0. Boxes come in points, and mm = 25.4 / 72 converts them, so
// 72 pt becomes 25.4 mm.
std::vector<PdfWord> PdfFile::words() const {
  const std::string xml = run("pdftotext -bbox-layout " + shellQuote(path_) + " -");
  static const std::regex pageRe(R"(<page width=)");
  static const std::regex wordRe(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  constexpr double mm = 25.4 / 72;
  std::vector<PdfWord> out;
  int page = 0;
  std::istringstream lines(xml);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, pageRe)) ++page;
    std::smatch m;
    if (std::regex_search(line, m, wordRe))
      out.push_back({page, std::stod(m[1]) * mm, std::stod(m[2]) * mm, std::stod(m[3]) * mm,
                     std::stod(m[4]) * mm, unescapeXml(m[5])});
  }
  return out;
}

std::string PdfFile::pageText(int page) const {
  std::string out;
  for (const PdfWord& w : words())
    if (w.page == page) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

std::string PdfFile::text() const {
  std::string raw = run("pdftotext " + shellQuote(path_) + " -");
  // U+202A to U+202E: the embedding marks around right-to-left lines.
  static const std::regex marks("\xE2\x80[\xAA-\xAE]");
  static const std::regex space(R"(\s+)");
  raw = std::regex_replace(std::regex_replace(raw, marks, ""), space, " ");
  const size_t first = raw.find_first_not_of(' '), last = raw.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : raw.substr(first, last - first + 1);
}

// Splits each line at its first colon and skips the padding spaces, so "Pages:          3" maps
// Pages to "3". Lines without a colon are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> PdfFile::info() const {
  std::map<std::string, std::string> out;
  std::istringstream lines(run("pdfinfo " + shellQuote(path_)));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = line.find_first_not_of(' ', colon + 1);
    out[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
  }
  return out;
}

std::string PdfFile::fonts() const {
  return run("pdffonts " + shellQuote(path_));
}

// Throws std::out_of_range through at when pdfinfo prints no Pages line.
int PdfFile::pages() const {
  return std::stoi(info().at("Pages"));
}

// Page 0 matches any page; the first match in pdftotext's order wins.
PdfWord PdfFile::word(const std::string& text, int page) const {
  for (const PdfWord& w : words())
    if (w.text == text && (page == 0 || w.page == page)) return w;
  throw std::runtime_error("no word " + text + " on page " + std::to_string(page));
}

// Works the layout rule backwards: yMin is the word's top, one ascent below it lies the baseline,
// and the top is baseline − h/2 − 0.3 × size. At 10 pt (3.528 mm), yMin 20 and h 8 give a baseline
// of 20 + 0.928 × 3.528 ≈ 23.274 and a top of 23.274 − 4 − 1.058 ≈ 18.22.
double cellTop(const PdfWord& w, double sizePt, double h) {
  constexpr double kAscent = 0.928;  // DejaVu Sans: 1901 of 2048 units per em
  const double size = sizePt * 25.4 / 72;
  const double baseline = w.yMin + kAscent * size;
  return baseline - 0.5 * h - 0.3 * size;
}

}  // namespace hb::test
