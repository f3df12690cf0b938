#pragma once
// A small document writer on cairo's PDF surface: A4 pages measured in millimetres from the
// top-left corner, one TrueType face from bytes (shaped with HarfBuzz, embedded as a subset),
// cells with borders, fills and alignment, multi-line cells, text split to a width, an
// automatic page break, images, link areas and document metadata. Drawing calls record the
// first failure; error() reports it and output() refuses to write after one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.hpp"

namespace hb {

struct RGB {
  int r = 0, g = 0, b = 0;
};

class PdfWriter {
 public:
  static constexpr double kPageWidth = 210;
  static constexpr double kPageHeight = 297;

  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Registers a TrueType face under a family name; the bytes must outlive the writer.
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

  // Width of a text in the current font, in millimetres.
  double stringWidth(std::string_view text);
  // Lines of a text that fit the width less the cell margin on both sides: breaks at line
  // feeds and spaces; a word longer than the width is broken between characters.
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
  // A text shaped once, in font units; texts repeat a lot in a table.
  struct ShapedGlyph {
    uint32_t index;
    int32_t xAdvance, xOffset, yOffset;
  };
  struct Shaped;
  struct Segment {
    double x0, y0, x1, y1;
  };
  static constexpr size_t kShapeCacheSize = 4096;

  void record(std::string message);
  const Shaped& shape(std::string_view text);
  void drawText(double x, double baseline, std::string_view text);
  void line(double x0, double y0, double x1, double y1);
  void flushText();
  void flushLines();
  void flush();

  std::unique_ptr<Impl> impl_;
  double left_ = 10, top_ = 10, right_ = 10, bottom_ = 20;
  bool autoBreak_ = true;
  double x_ = 10, y_ = 10;
  int pages_ = 0;
  double sizeMM_ = 0;
  bool underline_ = false;
  RGB text_{}, fill_{}, draw_{};
};

}  // namespace hb
