/*
 * Wraps Xlib behind untyped display pointers and integer window ids, turning a window's
 * server-side image into a Picture.
 */
#include "host/x11_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace trevola::x11 {

void* openDisplay() { return XOpenDisplay(nullptr); }

void closeDisplay(void* display) {
    if (display != nullptr) XCloseDisplay(static_cast<Display*>(display));
}

// False keeps events already queued on the connection.
void sync(void* display) { XSync(static_cast<Display*>(display), False); }

// The window must be viewable and the requested area must lie on the screen and within the window,
// or the server answers with an error.
Picture readWindow(void* display, uintptr_t window, uint32_t width, uint32_t height) {
    Display* d = static_cast<Display*>(display);
    XSync(d, False);
    XImage* image = XGetImage(d, static_cast<Window>(window), 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("The editor window could not be read back");
    Picture picture;
    picture.width = static_cast<uint32_t>(image->width);
    picture.height = static_cast<uint32_t>(image->height);
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    // Any true-colour visual: each channel through its mask.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        // Without this an empty mask would keep the shift loop running forever.
        if (mask == 0) return uint8_t(0);
        int shift = 0;
        while (((mask >> shift) & 1) == 0) ++shift;
        // Scales the channel's own range to 0..255: red mask 0xF800 gives shift 11 and max 31, so
        // a red of 16 becomes 16 * 255 / 31 = 131.
        const unsigned long max = mask >> shift;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
    };
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            uint8_t* out = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            out[0] = channel(pixel, image->red_mask);
            out[1] = channel(pixel, image->green_mask);
            out[2] = channel(pixel, image->blue_mask);
        }
    // Frees the pixel data too; the picture holds its own copy.
    XDestroyImage(image);
    return picture;
}

// Translates the window's (0, 0) into root window coordinates; `child` is required by the call and
// not used.
void screenPosition(void* display, uintptr_t window, int& x, int& y) {
    Display* d = static_cast<Display*>(display);
    Window child;
    XTranslateCoordinates(d, static_cast<Window>(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

}  // namespace trevola::x11
