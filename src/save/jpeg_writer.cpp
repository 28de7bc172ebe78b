#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "raster/error.h"
#include "save/save_strip.h"

namespace tilora {

namespace {

constexpr size_t kOutputBufferSize = 1 << 16;

// libjpeg reports failures through error_exit, which must not return. It jumps back to
// Compress() here, whose frame holds nothing that needs a destructor; the C++ exception is
// thrown only once libjpeg's frames are gone.
struct Context {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_destination_mgr dest;
  std::jmp_buf jump;
  int messageCode = 0;
  // A failure of the sink itself (a full disk), carried across libjpeg's C frames.
  std::exception_ptr sinkFailure;
  ByteSink* out = nullptr;
  const Bitmap* strip = nullptr;
  std::vector<JOCTET>* buffer = nullptr;
  std::vector<JSAMPLE>* row = nullptr;
};

Context& ContextOf(j_common_ptr cinfo) {
  return *static_cast<Context*>(cinfo->client_data);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  Context& ctx = ContextOf(cinfo);
  ctx.messageCode = cinfo->err->msg_code;
  std::longjmp(ctx.jump, 1);
}

// Warnings are not shown: the program writes no log.
void OutputMessage(j_common_ptr) {}

void InitDestination(j_compress_ptr cinfo) {
  Context& ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->dest->next_output_byte = ctx.buffer->data();
  cinfo->dest->free_in_buffer = ctx.buffer->size();
}

// Hands the buffered bytes to the sink; on its failure leaves through error_exit.
void Drain(j_compress_ptr cinfo, size_t count) {
  Context& ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  try {
    ctx.out->Write(ctx.buffer->data(), count);
  } catch (...) {
    ctx.sinkFailure = std::current_exception();
  }
  if (ctx.sinkFailure) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Context& ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  Drain(cinfo, ctx.buffer->size());
  cinfo->dest->next_output_byte = ctx.buffer->data();
  cinfo->dest->free_in_buffer = ctx.buffer->size();
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Context& ctx = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  Drain(cinfo, ctx.buffer->size() - cinfo->dest->free_in_buffer);
}

// Returns false when libjpeg failed; ctx then holds the reason.
bool Compress(Context& ctx) {
  jpeg_compress_struct& cinfo = ctx.cinfo;
  cinfo.err = jpeg_std_error(&ctx.err);
  ctx.err.error_exit = ErrorExit;
  ctx.err.output_message = OutputMessage;
  cinfo.client_data = &ctx;
  if (setjmp(ctx.jump) != 0) return false;

  jpeg_create_compress(&cinfo);
  cinfo.client_data = &ctx;
  ctx.dest.init_destination = InitDestination;
  ctx.dest.empty_output_buffer = EmptyOutputBuffer;
  ctx.dest.term_destination = TermDestination;
  cinfo.dest = &ctx.dest;

  const Bitmap& strip = *ctx.strip;
  cinfo.image_width = JDIMENSION(strip.Width());
  cinfo.image_height = JDIMENSION(strip.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.dct_method = JDCT_FLOAT;

  jpeg_start_compress(&cinfo, TRUE);
  JSAMPLE* row = ctx.row->data();
  const size_t width = size_t(strip.Width());
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* s = strip.Row(int(cinfo.next_scanline));
    for (size_t x = 0; x < width; ++x, s += 3) {
      row[3 * x] = s[2];
      row[3 * x + 1] = s[1];
      row[3 * x + 2] = s[0];
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

void WriteJpeg(ByteSink& out, const Bitmap& strip) {
  std::vector<JOCTET> buffer(kOutputBufferSize);
  std::vector<JSAMPLE> row(size_t(strip.Width()) * 3 + 1);
  Context ctx{};
  ctx.out = &out;
  ctx.strip = &strip;
  ctx.buffer = &buffer;
  ctx.row = &row;
  bool ok = Compress(ctx);
  jpeg_destroy_compress(&ctx.cinfo);
  if (ctx.sinkFailure) std::rethrow_exception(ctx.sinkFailure);
  if (!ok) throw Error(Format("JPEG error #%d", ctx.messageCode));
}

}  // namespace tilora
