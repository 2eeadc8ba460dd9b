// JPEG files through libjpeg-turbo, which is hardened against hostile files (the JPEG
// reader of stb_image 2.27 writes past a table on a corrupt huffman segment). Errors
// come back through longjmp; the decoding frame holds no C++ objects that need unwinding.
// The image size, the decoder's memory and the number of progressive scans are bounded,
// and a file cut short fails.
#include <csetjmp>
#include <cstdio>
#include <new>

// jpeglib.h needs <cstdio> before it, and jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

constexpr long MaxDecoderMemory = 320L << 20;
constexpr int MaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// A file that ends early is a failure here, not a picture filled out with grey; stopping at
// once also spares decoding the rest of a huge image from nothing.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) OnError(cinfo);
}
void OnOutput(j_common_ptr) {}

// A progressive file can hold any number of scans, each a pass over the whole image.
void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxScans) OnError(cinfo);
}

// 1 with the pixels in *out, 0 for a file that does not decode.
int Decode(jpeg_decompress_struct* cinfo, ErrorManager* err, jpeg_progress_mgr* progress,
           const BYTE* data, std::size_t size, Image* out) {
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = MaxDecoderMemory;
    cinfo->progress = progress;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK || cinfo->image_width == 0 ||
        cinfo->image_height == 0 || cinfo->image_width > limits::MaxImageSide ||
        cinfo->image_height > limits::MaxImageSide) {
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    try {
        out->pixels.assign(std::size_t(out->width) * out->height * 4, 0);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(cinfo);
        return 0;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->pixels.data() + std::size_t(cinfo->output_scanline) * out->width * 4;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return 1;
}

}  // namespace

bool DecodeJpeg(const BYTE* data, std::size_t size, Image* out) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = OnOutput;
    cinfo.err = &err.base;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    Image image;
    if (!Decode(&cinfo, &err, &progress, data, size, &image)) return false;
    *out = std::move(image);
    return true;
}

}  // namespace platform::d3dx9
