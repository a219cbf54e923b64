/*
 * Encodes a picture as 8-bit RGB rows, top to bottom, and removes the file again when the writing
 * fails.
 */
#include "cli/png_writer.hpp"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace trevola {

void writePng(const Picture& picture, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("No se pudo escribir " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no handlers given, libpng reports an error by jumping back to this setjmp, so a libpng
    // failure further down ends in this cleanup. The null tests come first because png_jmpbuf
    // needs a valid struct.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        throw std::runtime_error("No se pudo escribir " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close.
    if (std::fclose(file) != 0) {
        std::remove(path.c_str());
        throw std::runtime_error("No se pudo escribir " + path);
    }
}

}  // namespace trevola
