#include "report/jpeg_header.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

#include <algorithm>

namespace hb {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// to readJpegSize. Nothing with a destructor lives between the setjmp and the jump.
struct JumpingErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->back, 1);
}

void keepQuiet(j_common_ptr, int) {}

void nothingToDo(j_decompress_ptr) {}

// The whole file is in memory: at its end the reader suspends, where libjpeg's own memory
// source would make up an end-of-image marker and go on reading bytes that were never there.
boolean suspendAtTheEnd(j_decompress_ptr) {
  return FALSE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  if (count <= 0) return;
  const size_t n = std::min(static_cast<size_t>(count), src->bytes_in_buffer);
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

bool isFrameMarker(int marker) {
  // SOF0–SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::optional<JpegSize> readJpegSize(std::string_view bytes) {
  jpeg_decompress_struct cinfo{};
  JumpingErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jumpBack;
  errors.mgr.emit_message = keepQuiet;
  jpeg_source_mgr source{};
  source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
  source.bytes_in_buffer = bytes.size();
  source.init_source = nothingToDo;
  source.fill_input_buffer = suspendAtTheEnd;
  source.skip_input_data = skipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = nothingToDo;

  if (setjmp(errors.back) == 0) {
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source;
    // Reads up to the first scan, or suspends where the bytes end.
    jpeg_read_header(&cinfo, TRUE);
  }
  // Reached after the header, after a suspension and after an error alike. The frame header
  // was read whole when it set a size and the reader has moved past its marker: a reader
  // stopped inside a segment still holds that segment's marker.
  std::optional<JpegSize> size;
  if (cinfo.image_width > 0 && cinfo.image_height > 0 && !isFrameMarker(cinfo.unread_marker))
    size = JpegSize{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
  jpeg_destroy_decompress(&cinfo);
  return size;
}

}  // namespace hb
