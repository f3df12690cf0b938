#include "report/pdf_writer.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <spng.h>
#include <turbojpeg.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "app/values.hpp"

namespace hb {

namespace {

constexpr double kPointsPerMM = 72.0 / 25.4;

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::string*>(closure);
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

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) return false;
    i += c.len;
  }
  return true;
}

std::string repairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if (c.valid)
      out.append(text.substr(i, c.len));
    else
      out += "\xEF\xBF\xBD";
    i += c.len;
  }
  return out;
}

}  // namespace

struct PdfWriter::Shaped {
  std::vector<ShapedGlyph> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  bool backward = false;
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct PdfWriter::Impl {
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  hb_font_t* hbFont = nullptr;
  hb_buffer_t* buffer = nullptr;
  std::string family;
  int upem = 1000;
  double underlinePosition = -0.1, underlineThickness = 0.05;  // in em
  std::unordered_map<char32_t, int> advances;  // font units
  std::map<std::string, cairo_surface_t*, std::less<>> images;
  std::vector<std::unique_ptr<std::string>> imageData;  // bytes a JPEG surface points into
  std::optional<Error> error;
  std::unordered_map<std::string, Shaped, StringHash, std::equal_to<>> shapes;
  // Text and lines not yet handed to cairo, each in one style.
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  double textSize = 0;
  RGB textColor{};
  std::vector<Segment> lines;
  RGB lineColor{};

  ~Impl() {
    for (auto& [_, s] : images) cairo_surface_destroy(s);
    if (buffer) hb_buffer_destroy(buffer);
    if (hbFont) hb_font_destroy(hbFont);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    if (cairoFace) cairo_font_face_destroy(cairoFace);
    // With a cairo face, cairo frees the FreeType face once its font caches let go of it.
    if (!cairoFace) {
      if (face) FT_Done_Face(face);
      if (ft) FT_Done_FreeType(ft);
    }
  }

  int advance(char32_t cp) {
    auto it = advances.find(cp);
    if (it != advances.end()) return it->second;
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(hbFont, cp, &glyph);  // a missing character measures as .notdef
    int adv = hb_font_get_glyph_h_advance(hbFont, glyph);
    advances.emplace(cp, adv);
    return adv;
  }
};

PdfWriter::PdfWriter() : impl_(std::make_unique<Impl>()) {
  impl_->surface = cairo_pdf_surface_create_for_stream(
      appendToString, &impl_->out, kPageWidth * kPointsPerMM, kPageHeight * kPointsPerMM);
  impl_->cr = cairo_create(impl_->surface);
  cairo_scale(impl_->cr, kPointsPerMM, kPointsPerMM);
  cairo_set_line_width(impl_->cr, kLineWidth);
  cairo_set_line_cap(impl_->cr, CAIRO_LINE_CAP_SQUARE);
  impl_->buffer = hb_buffer_create();
  if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS)
    record(std::string("create document: ") + cairo_status_to_string(cairo_status(impl_->cr)));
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
  if (impl_->face) return record("add font: only one face is supported");
  if (FT_Init_FreeType(&impl_->ft) != 0) return record("add font: FreeType did not start");
  if (FT_New_Memory_Face(impl_->ft, reinterpret_cast<const FT_Byte*>(ttf.data()),
                         static_cast<FT_Long>(ttf.size()), 0, &impl_->face) != 0)
    return record("add font: the font data is not a usable TrueType face");
  impl_->family = family;
  impl_->upem = impl_->face->units_per_EM ? impl_->face->units_per_EM : 1000;
  impl_->underlinePosition = static_cast<double>(impl_->face->underline_position) / impl_->upem;
  if (impl_->face->underline_thickness > 0)
    impl_->underlineThickness =
        static_cast<double>(impl_->face->underline_thickness) / impl_->upem;
  impl_->cairoFace = cairo_ft_font_face_create_for_ft_face(impl_->face, 0);
  // cairo may keep the face in its font caches after the writer is gone; the FreeType face
  // and library go when cairo's last reference does.
  static const cairo_user_data_key_t kFaceKey{};
  auto* owned = new std::pair<FT_Library, FT_Face>(impl_->ft, impl_->face);
  if (cairo_font_face_set_user_data(impl_->cairoFace, &kFaceKey, owned, [](void* p) {
        auto* pair = static_cast<std::pair<FT_Library, FT_Face>*>(p);
        FT_Done_Face(pair->second);
        FT_Done_FreeType(pair->first);
        delete pair;
      }) != CAIRO_STATUS_SUCCESS) {
    delete owned;
    cairo_font_face_destroy(impl_->cairoFace);
    impl_->cairoFace = nullptr;
    return record("add font: out of memory");
  }
  // HarfBuzz reads the same bytes with its own tables, in unscaled font units.
  hb_blob_t* blob = hb_blob_create(ttf.data(), static_cast<unsigned int>(ttf.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  impl_->hbFont = hb_font_create(face);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  hb_font_set_scale(impl_->hbFont, impl_->upem, impl_->upem);
  cairo_set_font_face(impl_->cr, impl_->cairoFace);
}

void PdfWriter::setFont(const std::string& family, const std::string& style, double sizePt) {
  if (family != impl_->family || !impl_->face) return record("set font: unknown family " + family);
  underline_ = style.find('U') != std::string::npos;
  sizeMM_ = sizePt / kPointsPerMM;
  cairo_set_font_size(impl_->cr, sizeMM_);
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
  const std::string text = validUtf8(title) ? title : repairUtf8(title);
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, text.c_str());
}

void PdfWriter::setAuthor(const std::string& author) {
  const std::string text = validUtf8(author) ? author : repairUtf8(author);
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_AUTHOR, text.c_str());
}

void PdfWriter::addPage() {
  if (pages_ > 0) {
    flush();
    cairo_show_page(impl_->cr);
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

double PdfWriter::stringWidth(std::string_view text) {
  if (!impl_->hbFont) return 0;
  int64_t units = 0;
  for (size_t i = 0; i < text.size();) {
    Utf8Char c = decodeUtf8(text, i);
    units += impl_->advance(c.valid ? c.cp : U'\uFFFD');
    i += c.len;
  }
  return static_cast<double>(units) * sizeMM_ / impl_->upem;
}

std::vector<std::string> PdfWriter::splitText(std::string_view text, double width) {
  std::vector<std::string> lines;
  if (!impl_->hbFont) return lines;
  // Widths in font units at the current size, as the advances add up without kerning.
  const double maxUnits = (width - 2 * kCellMargin) * impl_->upem / sizeMM_;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  size_t i = 0, lineStart = 0;
  size_t lastSpace = std::string_view::npos;
  double units = 0;
  while (i < text.size()) {
    const Utf8Char c = decodeUtf8(text, i);
    if (text[i] == '\n') {
      lines.emplace_back(text.substr(lineStart, i - lineStart));
      i += 1;
      lineStart = i;
      lastSpace = std::string_view::npos;
      units = 0;
      continue;
    }
    if (text[i] == ' ') lastSpace = i;
    units += impl_->advance(c.valid ? c.cp : U'\uFFFD');
    if (units > maxUnits) {
      if (lastSpace != std::string_view::npos) {
        lines.emplace_back(text.substr(lineStart, lastSpace - lineStart));
        i = lastSpace + 1;
      } else {
        if (i == lineStart) i += c.len;  // at least one character per line
        lines.emplace_back(text.substr(lineStart, i - lineStart));
      }
      lineStart = i;
      lastSpace = std::string_view::npos;
      units = 0;
      continue;
    }
    i += c.len;
  }
  if (i > lineStart || lines.empty()) lines.emplace_back(text.substr(lineStart));
  if (text.empty()) lines.clear();
  return lines;
}

const PdfWriter::Shaped& PdfWriter::shape(std::string_view text) {
  Impl& m = *impl_;
  auto it = m.shapes.find(text);
  if (it != m.shapes.end()) return it->second;
  if (m.shapes.size() >= kShapeCacheSize) m.shapes.clear();
  hb_buffer_clear_contents(m.buffer);
  hb_buffer_add_utf8(m.buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(m.buffer);
  hb_shape(m.hbFont, m.buffer, nullptr, 0);
  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m.buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m.buffer, nullptr);
  Shaped out;
  out.backward = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(m.buffer));
  out.glyphs.reserve(n);
  for (unsigned int k = 0; k < n; ++k)
    out.glyphs.push_back({info[k].codepoint, pos[k].x_advance, pos[k].x_offset, pos[k].y_offset});
  // Clusters tie glyphs to their bytes so that the text can be searched and copied.
  std::vector<unsigned int> starts;
  starts.reserve(n);
  for (unsigned int k = 0; k < n; ++k) starts.push_back(info[k].cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (unsigned int k = 0; k < n;) {
    const unsigned int c = info[k].cluster;
    int count = 0;
    while (k < n && info[k].cluster == c) ++k, ++count;
    auto next = std::upper_bound(starts.begin(), starts.end(), c);
    const unsigned int end = next == starts.end() ? static_cast<unsigned int>(text.size()) : *next;
    out.clusters.push_back({static_cast<int>(end - c), count});
  }
  if (!out.backward && !starts.empty() && starts.front() != 0)
    out.clusters.front().num_bytes += static_cast<int>(starts.front());
  return m.shapes.emplace(std::string(text), std::move(out)).first->second;
}

void PdfWriter::flushText() {
  Impl& m = *impl_;
  if (m.glyphs.empty()) return;
  setSource(m.cr, m.textColor);
  cairo_set_font_size(m.cr, m.textSize);
  cairo_show_text_glyphs(m.cr, m.utf8.data(), static_cast<int>(m.utf8.size()), m.glyphs.data(),
                         static_cast<int>(m.glyphs.size()), m.clusters.data(),
                         static_cast<int>(m.clusters.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
  m.utf8.clear();
  m.glyphs.clear();
  m.clusters.clear();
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

// Glyphs of one colour and size are collected and drawn in one operation: cairo's PDF surface
// analyses and writes each drawing operation separately, and a table has tens of thousands of
// cells.
void PdfWriter::drawText(double x, double baseline, std::string_view text) {
  Impl& m = *impl_;
  const Shaped& shaped = shape(text);
  if (shaped.glyphs.empty()) return;
  const double scale = sizeMM_ / m.upem;
  const bool sameStyle = m.textSize == sizeMM_ && m.textColor.r == text_.r &&
                         m.textColor.g == text_.g && m.textColor.b == text_.b;
  if (!sameStyle || shaped.backward) flushText();
  m.textSize = sizeMM_;
  m.textColor = text_;
  double pen = x;
  for (const ShapedGlyph& g : shaped.glyphs) {
    m.glyphs.push_back({g.index, pen + g.xOffset * scale, baseline - g.yOffset * scale});
    pen += g.xAdvance * scale;
  }
  m.utf8.append(text);
  m.clusters.insert(m.clusters.end(), shaped.clusters.begin(), shaped.clusters.end());
  if (shaped.backward) {
    // Right-to-left runs keep their own backward cluster order: drawn alone.
    setSource(m.cr, m.textColor);
    cairo_set_font_size(m.cr, m.textSize);
    cairo_show_text_glyphs(m.cr, m.utf8.data(), static_cast<int>(m.utf8.size()),
                           m.glyphs.data(), static_cast<int>(m.glyphs.size()),
                           m.clusters.data(), static_cast<int>(m.clusters.size()),
                           CAIRO_TEXT_CLUSTER_FLAG_BACKWARD);
    m.utf8.clear();
    m.glyphs.clear();
    m.clusters.clear();
  }
  if (underline_) {
    flush();
    const double top = baseline - m.underlinePosition * sizeMM_;
    setSource(m.cr, text_);
    cairo_rectangle(m.cr, x, top, pen - x, m.underlineThickness * sizeMM_);
    cairo_fill(m.cr);
  }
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
  // cairo refuses text that is not valid UTF-8 and would fail the whole document: a stored
  // text with a stray byte shows U+FFFD in its place instead.
  std::string repaired;
  if (!validUtf8(text)) {
    repaired = repairUtf8(text);
    text = repaired;
  }
  if (!text.empty() && impl_->hbFont) {
    double dx = kCellMargin;
    if (align == 'R' || align == 'C') {
      const double tw = stringWidth(text);
      dx = align == 'R' ? w - kCellMargin - tw : (w - tw) / 2;
    }
    const double baseline = y_ + 0.5 * h + 0.3 * sizeMM_;
    if (!link.empty()) {
      // cairo takes the link rectangle in device units (points), not in user space.
      double x0 = x_, y0 = y_, x1 = x_ + w, y1 = y_ + h;
      cairo_user_to_device(cr, &x0, &y0);
      cairo_user_to_device(cr, &x1, &y1);
      const std::string attrs = fmt::format("uri={} rect=[{:.3f} {:.3f} {:.3f} {:.3f}]",
                                            tagValue(link), x0, y0, x1 - x0, y1 - y0);
      flush();
      cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
      drawText(x_ + dx, baseline, text);
      flush();
      cairo_tag_end(cr, CAIRO_TAG_LINK);
    } else {
      drawText(x_ + dx, baseline, text);
    }
  }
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
  flush();
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  cairo_surface_finish(impl_->surface);
  if (cairo_status_t st = cairo_surface_status(impl_->surface); st != CAIRO_STATUS_SUCCESS)
    return fail(cairo_status_to_string(st));
  // The surface is done; later calls only see the finished state.
  impl_->cr = cairo_create(impl_->surface);
  return std::move(impl_->out);
}

}  // namespace hb
