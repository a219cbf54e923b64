/*
 * Encodes a picture as an 8-bit RGB PNG in memory through libpng's write callback, then hands the
 * finished bytes to replaceFile.
 */
#include "host/png_writer.hpp"

#include <png.h>

#include <stdexcept>

#include "ensemble/files/byte_buffer.hpp"
#include "ensemble/files/file_replacement.hpp"

namespace trevola {

namespace {

const ensemble::ReplacementRefusals kPictureRefusals = {
    "No se pudo guardar el PNG.",
    "No se completo el PNG.",
    "No se pudo finalizar el archivo PNG.",
};

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<ensemble::Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

// Nothing to flush: the bytes are already in memory.
void flush(png_structp) {}

}  // namespace

void writePng(const Picture& picture, const std::string& path) {
    // Encoded in memory first, so that the file is replaced whole.
    ensemble::Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports later errors by jumping back here with a nonzero setjmp result. The null
    // tests come first because png_jmpbuf needs a valid png.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error(kPictureRefusals.incomplete);
    }
    png_set_write_fn(png, &bytes, append, flush);
    // libpng rejects a zero width or height, which ends in the throw above.
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at width 4, row 2 starts at byte 24.
    for (uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.at(0, y)));
    png_write_end(png, nullptr);
    // Freed before the file is touched, so a throw from replaceFile leaks nothing of libpng's.
    png_destroy_write_struct(&png, &info);
    ensemble::replaceFile(path, bytes, kPictureRefusals);
}

}  // namespace trevola
