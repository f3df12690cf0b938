#include "report/pdf_writer.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <spng.h>
#include <turbojpeg.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/utf8.hpp"
#include "report/report_fonts.hpp"

namespace hb {

namespace {

constexpr double kPointsPerMM = 72.0 / 25.4;

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::string*>(closure);
  if (!out) return CAIRO_STATUS_SUCCESS;  // a measuring writer keeps nothing
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

void setSource(cairo_t* cr, RGB c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

// Escapes a value for cairo's tag attribute syntax: single quotes with backslash escapes.
std::string tagValue(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

// One run of a laid-out text in one font: glyphs from the text's left end and its baseline,
// each cluster's characters beside its glyphs.
struct ShapedRun {
  cairo_scaled_font_t* font = nullptr;  // a reference of its own
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
};

// The runs of a line come in visual order, and so do the glyphs of a right-to-left run. They
// go to cairo in that order with each cluster's characters, as PDF readers expect text that
// runs from left to right and reorder right-to-left words themselves (cairo's backward
// clusters would write the glyphs from right to left, which readers take for one word per
// letter). Returns the run's right end.
double shapeRun(const PangoGlyphItem& run, const char* text, double pen, ShapedRun& out) {
  const PangoGlyphString* gs = run.glyphs;
  const int offset = run.item->offset, length = run.item->length;
  std::vector<int> starts(gs->log_clusters, gs->log_clusters + gs->num_glyphs);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  out.glyphs.reserve(gs->num_glyphs);
  double x = pen;
  for (int g = 0; g < gs->num_glyphs;) {
    const int cluster = gs->log_clusters[g];
    int count = 0;
    for (; g < gs->num_glyphs && gs->log_clusters[g] == cluster; ++g) {
      const PangoGlyphInfo& info = gs->glyphs[g];
      if (info.glyph != PANGO_GLYPH_EMPTY) {
        // A character no installed font has: the font's own missing-glyph box.
        const unsigned long index = (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0 : info.glyph;
        out.glyphs.push_back({index, x + static_cast<double>(info.geometry.x_offset) / PANGO_SCALE,
                              static_cast<double>(info.geometry.y_offset) / PANGO_SCALE});
        ++count;
      }
      x += static_cast<double>(info.geometry.width) / PANGO_SCALE;
    }
    auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    const int end = next == starts.end() ? length : *next;
    // The first cluster of a run owns any bytes before it (none for runs Pango makes).
    const int from = cluster == starts.front() ? 0 : cluster;
    out.utf8.append(text + offset + from, static_cast<size_t>(end - from));
    out.clusters.push_back({end - from, count});
  }
  PangoFont* font = run.item->analysis.font;
  if (font && PANGO_IS_CAIRO_FONT(font))
    out.font = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)));
  return x;
}

}  // namespace

struct PdfWriter::Shaped {
  std::vector<ShapedRun> runs;
  double width = 0;
};

struct PdfWriter::Impl {
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  PangoFontDescription* font = nullptr;
  std::string family;  // the caller's name for the face
  std::string faceFamily;  // the face's name in the font configuration
  std::map<std::string, cairo_surface_t*, std::less<>> images;
  std::vector<std::unique_ptr<std::string>> imageData;  // bytes a JPEG surface points into
  std::optional<Error> error;
  // Texts laid out once per size; a table repeats its dates, durations and rates a lot.
  std::unordered_map<std::string, Shaped> shapes;
  std::unordered_map<std::string, std::vector<std::string>> splits;  // by size, width and text
  // Glyphs not yet handed to cairo, all in one font and colour.
  cairo_scaled_font_t* textFont = nullptr;
  RGB textColor{};
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  // Lines not yet handed to cairo, all in one colour.
  std::vector<Segment> lines;
  RGB lineColor{};

  void clearShapes() {
    for (auto& [_, shaped] : shapes)
      for (ShapedRun& run : shaped.runs) cairo_scaled_font_destroy(run.font);
    shapes.clear();
  }

  ~Impl() {
    clearShapes();
    for (auto& [_, s] : images) cairo_surface_destroy(s);
    if (font) pango_font_description_free(font);
    if (layout) g_object_unref(layout);
    if (context) g_object_unref(context);
    if (fontMap) g_object_unref(fontMap);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

PdfWriter::PdfWriter(Mode mode) : impl_(std::make_unique<Impl>()), mode_(mode) {
  Impl& m = *impl_;
  m.surface = cairo_pdf_surface_create_for_stream(appendToString,
                                                  mode == Mode::Draw ? &m.out : nullptr,
                                                  kPageWidth * kPointsPerMM,
                                                  kPageHeight * kPointsPerMM);
  m.cr = cairo_create(m.surface);
  cairo_scale(m.cr, kPointsPerMM, kPointsPerMM);
  cairo_set_line_width(m.cr, kLineWidth);
  cairo_set_line_cap(m.cr, CAIRO_LINE_CAP_SQUARE);
  if (cairo_status(m.cr) != CAIRO_STATUS_SUCCESS)
    record(std::string("create document: ") + cairo_status_to_string(cairo_status(m.cr)));
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::record(std::string message) {
  if (!impl_->error) impl_->error = Error{std::move(message)};
}

std::optional<Error> PdfWriter::error() const {
  if (impl_->error) return impl_->error;
  if (cairo_status_t st = cairo_status(impl_->cr); st != CAIRO_STATUS_SUCCESS)
    return Error{std::string("draw: ") + cairo_status_to_string(st)};
  return std::nullopt;
}

void PdfWriter::addFont(const std::string& family, std::string_view ttf) {
  Impl& m = *impl_;
  if (m.layout) return record("add font: only one face is supported");
  auto fonts = reportFontConfig(ttf);
  if (!fonts) return record("add font: " + fonts.error().message);
  m.family = family;
  m.faceFamily = fonts->family;
  m.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (!m.fontMap || !PANGO_IS_FC_FONT_MAP(m.fontMap))
    return record("add font: Pango has no fontconfig font map");
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m.fontMap), fonts->config);
  m.context = pango_font_map_create_context(m.fontMap);
  // Outlines and advances as the font draws them at any size: hinting would fit them to the
  // grid of a screen, and the document is measured in millimetres.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(m.context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(m.context, FALSE);
  pango_cairo_update_context(m.cr, m.context);
  m.layout = pango_layout_new(m.context);
  // A line feed inside a cell is a character of its one line, as cells have one line each.
  pango_layout_set_single_paragraph_mode(m.layout, TRUE);
  m.font = pango_font_description_new();
  pango_font_description_set_family(m.font, m.faceFamily.c_str());
}

void PdfWriter::setFont(const std::string& family, const std::string& style, double sizePt) {
  Impl& m = *impl_;
  if (family != m.family || !m.layout) return record("set font: unknown family " + family);
  family_ = family;
  style_ = style;
  sizePt_ = sizePt;
  underline_ = style.find('U') != std::string::npos;
  sizeMM_ = sizePt / kPointsPerMM;
  pango_font_description_set_absolute_size(m.font, sizeMM_ * PANGO_SCALE);
  pango_layout_set_font_description(m.layout, m.font);
}

void PdfWriter::setMargins(double left, double top, double right) {
  left_ = left;
  top_ = top;
  right_ = right;
}

void PdfWriter::setLeftMargin(double left) {
  left_ = left;
  if (pages_ > 0 && x_ < left) x_ = left;
}

void PdfWriter::setAutoPageBreak(bool on, double bottomMargin) {
  autoBreak_ = on;
  bottom_ = bottomMargin;
}

void PdfWriter::setTitle(const std::string& title) {
  const std::string text = isValidUtf8(title) ? title : repairUtf8(title);
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, text.c_str());
}

void PdfWriter::setAuthor(const std::string& author) {
  const std::string text = isValidUtf8(author) ? author : repairUtf8(author);
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_AUTHOR, text.c_str());
}

void PdfWriter::endPage() {
  if (footer_ && !inFooter_) {
    // The footer draws with the writer's own calls; the page's state comes back afterwards.
    const double x = x_, y = y_, left = left_;
    const bool autoBreak = autoBreak_;
    const std::string family = family_, style = style_;
    const double sizePt = sizePt_;
    const RGB text = text_, fill = fill_, draw = draw_;
    inFooter_ = true;
    autoBreak_ = false;
    footer_(pages_);
    inFooter_ = false;
    x_ = x, y_ = y, left_ = left, autoBreak_ = autoBreak;
    if (!family.empty()) setFont(family, style, sizePt);
    text_ = text, fill_ = fill, draw_ = draw;
  }
  flush();
}

void PdfWriter::addPage() {
  if (pages_ > 0) {
    endPage();
    if (mode_ == Mode::Draw) cairo_show_page(impl_->cr);
  }
  ++pages_;
  x_ = left_;
  y_ = top_;
}

void PdfWriter::setY(double y) {
  x_ = left_;
  y_ = y;
}

void PdfWriter::setXY(double x, double y) {
  setY(y);
  x_ = x;
}

void PdfWriter::ln(double h) {
  x_ = left_;
  y_ += h;
}

void PdfWriter::layOut(std::string_view text) {
  Impl& m = *impl_;
  pango_layout_set_text(m.layout, text.data(), static_cast<int>(text.size()));
}

double PdfWriter::stringWidth(std::string_view text) {
  if (!impl_->layout || sizeMM_ <= 0) return 0;
  const std::string repaired = isValidUtf8(text) ? std::string() : repairUtf8(text);
  layOut(repaired.empty() ? text : repaired);
  PangoRectangle logical{};
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

std::vector<std::string> PdfWriter::splitText(std::string_view text, double width) {
  std::vector<std::string> lines;
  Impl& m = *impl_;
  if (!m.layout || sizeMM_ <= 0) return lines;
  std::string repaired;
  if (!isValidUtf8(text)) {
    repaired = repairUtf8(text);
    text = repaired;
  }
  const double max = (width - 2 * kCellMargin) * PANGO_SCALE;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return lines;
  // A table splits the same descriptions over and over.
  std::string key(reinterpret_cast<const char*>(&sizeMM_), sizeof sizeMM_);
  key.append(reinterpret_cast<const char*>(&width), sizeof width);
  key.append(text);
  if (auto it = m.splits.find(key); it != m.splits.end()) return it->second;
  if (m.splits.size() >= kShapeCacheSize) m.splits.clear();
  std::vector<int> advance;  // per byte: the widths of the glyphs of the cluster starting there
  std::vector<size_t> next;  // per grapheme start: where the grapheme ends
  for (size_t start = 0; start <= text.size();) {
    const size_t feed = std::min(text.find('\n', start), text.size());
    const std::string_view para = text.substr(start, feed - start);
    // A paragraph that fits is one line; its shape is the one the cell then draws.
    if (shape(para).width * PANGO_SCALE <= max) {
      lines.emplace_back(para);
      start = feed + 1;
      continue;
    }
    // Widths come from the paragraph laid out as one line, in logical order, so that a run of
    // any direction is measured as it is shaped; a line is as wide as its clusters.
    layOut(para);
    advance.assign(para.size() + 1, 0);
    PangoLayoutIter* iter = pango_layout_get_iter(m.layout);
    do {
      PangoGlyphItem* run = pango_layout_iter_get_run_readonly(iter);
      if (!run) continue;
      for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
        const size_t at = static_cast<size_t>(run->item->offset + run->glyphs->log_clusters[g]);
        if (at < para.size()) advance[at] += run->glyphs->glyphs[g].geometry.width;
      }
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    int attrCount = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m.layout, &attrCount);
    next.assign(para.size() + 1, para.size());
    {
      size_t previous = 0;
      int ch = 1;
      for (const char* p = g_utf8_next_char(para.data()); p < para.data() + para.size();
           p = g_utf8_next_char(p), ++ch) {
        if (ch < attrCount && attrs[ch].is_cursor_position) {
          const auto at = static_cast<size_t>(p - para.data());
          next[previous] = at;
          previous = at;
        }
      }
    }
    size_t i = 0, lineStart = 0, lastSpace = std::string_view::npos;
    double units = 0;
    while (i < para.size()) {
      const size_t end = next[i];
      if (para[i] == ' ') lastSpace = i;
      for (size_t k = i; k < end; ++k) units += advance[k];
      if (units > max) {
        if (lastSpace != std::string_view::npos) {
          lines.emplace_back(para.substr(lineStart, lastSpace - lineStart));
          i = lastSpace + 1;
        } else {
          if (i == lineStart) i = end;  // at least one grapheme per line
          lines.emplace_back(para.substr(lineStart, i - lineStart));
        }
        lineStart = i;
        lastSpace = std::string_view::npos;
        units = 0;
        continue;
      }
      i = end;
    }
    if (i > lineStart || lineStart == 0) lines.emplace_back(para.substr(lineStart));
    start = feed + 1;
  }
  m.splits.emplace(std::move(key), lines);
  return lines;
}

void PdfWriter::flushLines() {
  Impl& m = *impl_;
  if (m.lines.empty()) return;
  setSource(m.cr, m.lineColor);
  for (const Segment& l : m.lines) {
    cairo_move_to(m.cr, l.x0, l.y0);
    cairo_line_to(m.cr, l.x1, l.y1);
  }
  cairo_stroke(m.cr);
  m.lines.clear();
}

void PdfWriter::flush() {
  flushLines();
  flushText();
}

void PdfWriter::line(double x0, double y0, double x1, double y1) {
  Impl& m = *impl_;
  if (!m.lines.empty() && (m.lineColor.r != draw_.r || m.lineColor.g != draw_.g ||
                           m.lineColor.b != draw_.b))
    flushLines();
  m.lineColor = draw_;
  // A border that continues the previous one (the bottom borders of a row of cells) extends it.
  if (!m.lines.empty()) {
    Segment& last = m.lines.back();
    const bool horizontal = y0 == y1 && last.y0 == last.y1 && last.y1 == y0 && last.x1 == x0;
    const bool vertical = x0 == x1 && last.x0 == last.x1 && last.x1 == x0 && last.y1 == y0;
    if (horizontal || vertical) {
      last.x1 = x1;
      last.y1 = y1;
      return;
    }
  }
  m.lines.push_back({x0, y0, x1, y1});
}

const PdfWriter::Shaped& PdfWriter::shape(std::string_view text) {
  Impl& m = *impl_;
  std::string key(reinterpret_cast<const char*>(&sizeMM_), sizeof sizeMM_);
  key.append(text);
  if (auto it = m.shapes.find(key); it != m.shapes.end()) return it->second;
  if (m.shapes.size() >= kShapeCacheSize) {
    flushText();  // the pending glyphs may use a font only the cache holds
    m.clearShapes();
  }
  layOut(text);
  Shaped out;
  if (PangoLayoutLine* line = pango_layout_get_line_readonly(m.layout, 0)) {
    const char* laidOut = pango_layout_get_text(m.layout);
    for (GSList* r = line->runs; r; r = r->next) {
      ShapedRun run;
      out.width = shapeRun(*static_cast<const PangoGlyphItem*>(r->data), laidOut, out.width, run);
      if (run.font && !run.glyphs.empty())
        out.runs.push_back(std::move(run));
      else if (run.font)
        cairo_scaled_font_destroy(run.font);
    }
  }
  return m.shapes.emplace(std::move(key), std::move(out)).first->second;
}

void PdfWriter::flushText() {
  Impl& m = *impl_;
  if (m.glyphs.empty()) return;
  setSource(m.cr, m.textColor);
  cairo_set_scaled_font(m.cr, m.textFont);
  cairo_show_text_glyphs(m.cr, m.utf8.data(), static_cast<int>(m.utf8.size()), m.glyphs.data(),
                         static_cast<int>(m.glyphs.size()), m.clusters.data(),
                         static_cast<int>(m.clusters.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
  m.utf8.clear();
  m.glyphs.clear();
  m.clusters.clear();
}

// Glyphs of one font and colour are collected and drawn in one operation, and borders are
// stroked together: cairo's PDF surface analyses and writes each drawing operation on its own,
// and a table has tens of thousands of cells.
void PdfWriter::drawText(double x, double baseline, std::string_view text) {
  Impl& m = *impl_;
  const Shaped& shaped = shape(text);
  for (const ShapedRun& run : shaped.runs) {
    const bool same = m.textFont == run.font && m.textColor.r == text_.r &&
                      m.textColor.g == text_.g && m.textColor.b == text_.b;
    if (!same) flushText();
    m.textFont = run.font;
    m.textColor = text_;
    for (const cairo_glyph_t& g : run.glyphs)
      m.glyphs.push_back({g.index, x + g.x, baseline + g.y});
    m.utf8.append(run.utf8);
    m.clusters.insert(m.clusters.end(), run.clusters.begin(), run.clusters.end());
  }
  if (underline_) {
    flushText();
    PangoFontMetrics* metrics = pango_context_get_metrics(m.context, m.font, nullptr);
    const double position = pango_font_metrics_get_underline_position(metrics);
    const double thickness = pango_font_metrics_get_underline_thickness(metrics);
    pango_font_metrics_unref(metrics);
    setSource(m.cr, text_);
    cairo_rectangle(m.cr, x, baseline - position / PANGO_SCALE, shaped.width,
                    thickness / PANGO_SCALE);
    cairo_fill(m.cr);
  }
}

void PdfWriter::drawCell(double w, double h, std::string_view text, std::string_view border,
                         char align, bool fill, std::string_view link) {
  cairo_t* cr = impl_->cr;
  if (fill) {
    flush();  // a fill covers what was drawn before it, and only that
    setSource(cr, fill_);
    cairo_rectangle(cr, x_, y_, w, h);
    cairo_fill(cr);
  }
  if (!border.empty()) {
    const bool all = border == "1";
    auto has = [&](char side) { return all || border.find(side) != std::string_view::npos; };
    if (has('L')) line(x_, y_, x_, y_ + h);
    if (has('T')) line(x_, y_, x_ + w, y_);
    if (has('R')) line(x_ + w, y_, x_ + w, y_ + h);
    if (has('B')) line(x_, y_ + h, x_ + w, y_ + h);
  }
  if (text.empty() || !impl_->layout || sizeMM_ <= 0) return;
  // Pango and cairo take valid UTF-8 only: a stored text with a stray byte shows U+FFFD in its
  // place instead of failing the whole document.
  std::string repaired;
  if (!isValidUtf8(text)) {
    repaired = repairUtf8(text);
    text = repaired;
  }
  double dx = kCellMargin;
  if (align == 'R' || align == 'C') {
    const double tw = stringWidth(text);
    dx = align == 'R' ? w - kCellMargin - tw : (w - tw) / 2;
  }
  const double baseline = y_ + 0.5 * h + 0.3 * sizeMM_;
  if (link.empty()) return drawText(x_ + dx, baseline, text);
  // cairo takes the link rectangle in device units (points), not in user space.
  double x0 = x_, y0 = y_, x1 = x_ + w, y1 = y_ + h;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const std::string attrs = fmt::format("uri={} rect=[{:.3f} {:.3f} {:.3f} {:.3f}]",
                                        tagValue(link), x0, y0, x1 - x0, y1 - y0);
  flush();
  // cairo 1.16 gives every link annotation a structure element, yet writes the structure tree
  // only when the document has a structure tag: a link alone leaves the annotation's parent
  // entry pointing at an object that is never written, a damaged file. Each link therefore
  // sits in a paragraph element of its own.
  cairo_tag_begin(cr, "P", "");
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
  drawText(x_ + dx, baseline, text);
  flush();
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_tag_end(cr, "P");
}

void PdfWriter::cell(double w, double h, std::string_view text, std::string_view border, int ln,
                     char align, bool fill, std::string_view link) {
  if (pages_ == 0) addPage();
  if (autoBreak_ && y_ + h > kPageHeight - bottom_) {
    const double x = x_;
    addPage();
    x_ = x;
  }
  if (w == 0) w = kPageWidth - right_ - x_;
  if (mode_ == Mode::Draw) drawCell(w, h, text, border, align, fill, link);
  if (ln == 1) {
    x_ = left_;
    y_ += h;
  } else if (ln == 2) {
    y_ += h;
  } else {
    x_ += w;
  }
}

void PdfWriter::multiCell(double w, double h, std::string_view text, std::string_view border,
                          char align, bool fill) {
  if (w == 0) w = kPageWidth - right_ - x_;
  std::vector<std::string> lines = splitText(text, w);
  if (lines.empty()) lines.emplace_back();
  const bool all = border == "1";
  auto has = [&](char side) { return all || border.find(side) != std::string_view::npos; };
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string b;
    if (has('L')) b += 'L';
    if (has('R')) b += 'R';
    if (i == 0 && has('T')) b += 'T';
    if (i + 1 == lines.size() && has('B')) b += 'B';
    cell(w, h, lines[i], b, 2, align, fill);
  }
  x_ = left_;
}

void PdfWriter::registerImage(const std::string& name, const std::string& type,
                              std::string_view bytes) {
  if (mode_ == Mode::Measure) return;
  Impl& m = *impl_;
  cairo_surface_t* surface = nullptr;
  if (type == "png") {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr{};
    size_t size = 0;
    if (!ctx || spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0 ||
        spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
      return record("image " + name + ": not a readable PNG");
    std::vector<unsigned char> rgba(size);
    if (spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      return record("image " + name + ": the PNG data is damaged");
    const int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return record("image " + name + ": out of memory");
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * stride);
      const unsigned char* src = rgba.data() + static_cast<size_t>(y) * w * 4;
      for (int x = 0; x < w; ++x) {
        const uint32_t a = src[4 * x + 3];
        const uint32_t r = (src[4 * x] * a + 127) / 255;
        const uint32_t g = (src[4 * x + 1] * a + 127) / 255;
        const uint32_t b = (src[4 * x + 2] * a + 127) / 255;
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    cairo_surface_mark_dirty(surface);
  } else if (type == "jpeg") {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!tj || tjDecompressHeader3(tj.get(), src, bytes.size(), &w, &h, &subsamp, &colorspace) != 0)
      return record("image " + name + ": not a readable JPEG");
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return record("image " + name + ": out of memory");
    }
    cairo_surface_flush(surface);
    // The pixels only serve cairo's own fallbacks; the PDF carries the JPEG itself. A CMYK
    // file cannot be turned into these pixels and keeps a blank surface behind its bytes.
    if (colorspace != TJCS_CMYK && colorspace != TJCS_YCCK)
      tjDecompress2(tj.get(), src, bytes.size(), cairo_image_surface_get_data(surface), w,
                    cairo_image_surface_get_stride(surface), h, TJPF_BGRX, 0);
    cairo_surface_mark_dirty(surface);
    m.imageData.push_back(std::make_unique<std::string>(bytes));
    const std::string& kept = *m.imageData.back();
    cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char*>(kept.data()), kept.size(),
                                nullptr, nullptr);
  } else {
    return record("image " + name + ": unsupported type " + type);
  }
  if (auto old = m.images.find(name); old != m.images.end()) cairo_surface_destroy(old->second);
  m.images[name] = surface;
}

void PdfWriter::image(const std::string& name, double x, double y, double w, double h) {
  if (pages_ == 0) addPage();
  if (mode_ == Mode::Measure) return;
  auto it = impl_->images.find(name);
  if (it == impl_->images.end()) return record("image " + name + ": not registered");
  cairo_surface_t* s = it->second;
  const int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
  flush();
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / pw, h / ph);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_fill(cr);
  cairo_restore(cr);
}

Result<std::string> PdfWriter::output() {
  if (auto err = error()) return std::unexpected(*err);
  if (pages_ == 0) addPage();
  endPage();
  if (auto err = error()) return std::unexpected(*err);  // the footer may have failed
  if (mode_ == Mode::Measure)
    return fail(ErrorKind::Internal, "write document: a measuring writer writes nothing");
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  if (cairo_status_t st = cairo_surface_status(impl_->surface); st != CAIRO_STATUS_SUCCESS)
    return fail(ErrorKind::Internal, cairo_status_to_string(st));
  // The surface is done; later calls only see the finished state.
  impl_->cr = cairo_create(impl_->surface);
  return std::move(impl_->out);
}

}  // namespace hb
