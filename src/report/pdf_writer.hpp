#pragma once
// A small document writer on cairo's PDF surface: A4 pages measured in millimetres from the
// top-left corner, one TrueType face from bytes that texts use first (laid out by Pango: the
// installed fonts through fontconfig for characters the face lacks, right-to-left runs, complex
// shaping; every face used is embedded as a subset), cells with borders, fills and alignment,
// multi-line cells, text split to a width, an automatic page break, a footer drawn on every
// page, images, link areas and document metadata. Drawing calls record the first failure;
// error() reports it and output() refuses to write after one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace hb {

struct RGB {
  int r = 0, g = 0, b = 0;
};

class PdfWriter {
 public:
  static constexpr double kPageWidth = 210;
  static constexpr double kPageHeight = 297;

  // A measuring writer keeps positions and page breaks but draws nothing and writes no
  // document: a layout runs through one first to learn its number of pages.
  enum class Mode { Draw, Measure };

  explicit PdfWriter(Mode mode = Mode::Draw);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Registers a TrueType face under a family name; the bytes must stay in place for as long as
  // the process runs (fontconfig reads them when a text first needs the face).
  void addFont(const std::string& family, std::string_view ttf);
  // Style "" or "U" (underlined); size in points.
  void setFont(const std::string& family, const std::string& style, double sizePt);
  double fontSizeMM() const { return sizeMM_; }

  void setMargins(double left, double top, double right);
  void setLeftMargin(double left);
  double leftMargin() const { return left_; }
  void setAutoPageBreak(bool on, double bottomMargin);
  void setTitle(const std::string& title);
  void setAuthor(const std::string& author);

  void addPage();
  int pageCount() const { return pages_; }
  bool measuring() const { return mode_ == Mode::Measure; }
  // Called with the page's number (from 1) when a page is finished, before the next one starts
  // and before the document is written. Position, margins, page break, font and colours are
  // the page's own again afterwards; the automatic page break is off while it runs.
  void setFooter(std::function<void(int page)> footer) { footer_ = std::move(footer); }

  void setTextColor(int r, int g, int b) { text_ = {r, g, b}; }
  void setFillColor(int r, int g, int b) { fill_ = {r, g, b}; }
  void setDrawColor(int r, int g, int b) { draw_ = {r, g, b}; }

  double getX() const { return x_; }
  double getY() const { return y_; }
  void setX(double x) { x_ = x; }
  // Sets y and moves x back to the left margin.
  void setY(double y);
  void setXY(double x, double y);
  // Moves to the left margin and h lower.
  void ln(double h);

  // Width of a text in the current font, as laid out, in millimetres.
  double stringWidth(std::string_view text);
  // Lines of a text that fit the width less the cell margin on both sides: breaks at line
  // feeds and spaces; a word longer than the width is broken between characters (whole
  // grapheme clusters, so that a letter keeps its marks).
  std::vector<std::string> splitText(std::string_view text, double width);

  // Border: "" none, "1" all sides, or any of "L", "T", "R", "B". After the cell the position
  // moves right (ln 0), to the start of the next line (ln 1) or below the cell (ln 2).
  // Align "L", "C" or "R". A link target is a URI the cell area points to.
  void cell(double w, double h, std::string_view text, std::string_view border = "", int ln = 0,
            char align = 'L', bool fill = false, std::string_view link = {});
  // Lines of text split to the width, each a cell of height h; ends at the left margin below.
  void multiCell(double w, double h, std::string_view text, std::string_view border = "",
                 char align = 'L', bool fill = false);

  // Registers an image ("png" or "jpeg" bytes) under a name and draws it.
  void registerImage(const std::string& name, const std::string& type, std::string_view bytes);
  void image(const std::string& name, double x, double y, double w, double h);

  // The first recorded failure, if any.
  std::optional<Error> error() const;
  // Finishes the document and returns its bytes.
  Result<std::string> output();

  static constexpr double kCellMargin = 1.0;  // a tenth of the writer's default 10 mm margin
  static constexpr double kLineWidth = 0.2;

 private:
  struct Impl;
  struct Shaped;
  struct Segment {
    double x0, y0, x1, y1;
  };
  static constexpr size_t kShapeCacheSize = 4096;

  void record(std::string message);
  // Puts a text (valid UTF-8) into the writer's layout, in the current font.
  void layOut(std::string_view text);
  // A text (valid UTF-8) laid out in the current font: its runs and width, kept per size.
  const Shaped& shape(std::string_view text);
  void drawText(double x, double baseline, std::string_view text);
  void flushText();
  void drawCell(double w, double h, std::string_view text, std::string_view border, char align,
                bool fill, std::string_view link);
  void line(double x0, double y0, double x1, double y1);
  void flushLines();
  void flush();
  void endPage();

  std::unique_ptr<Impl> impl_;
  Mode mode_;
  std::function<void(int)> footer_;
  bool inFooter_ = false;
  double left_ = 10, top_ = 10, right_ = 10, bottom_ = 20;
  bool autoBreak_ = true;
  double x_ = 10, y_ = 10;
  int pages_ = 0;
  double sizeMM_ = 0, sizePt_ = 0;
  std::string family_, style_;
  bool underline_ = false;
  RGB text_{}, fill_{}, draw_{};
};

}  // namespace hb
