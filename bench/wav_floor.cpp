// wav_floor FILE.wav: the least that finding a 24-bit stereo loop's hits can cost, as a
// whole process to set beside `ostinaro hits`: the file's bytes read with plain read()
// calls into one buffer used again for every call, and the two one-pole filters'
// recursion (subtract, multiply, add, each waiting for the one before) run over every
// frame of both channels. No checks, no band sums, no analysis frames, no output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

// Both channels side by side in one register, as the engine runs them.
typedef double Pair __attribute__((vector_size(16)));

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wav_floor FILE.wav   (PCM 24-bit stereo, data after a 44-byte header)\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    static uint8_t buffer[6 * 16384 + 44];
    const double aH = 0.15644, aL = 0.011711;  // the filters' coefficients at 96 kHz
    const Pair kH = {aH, aH}, kL = {aL, aL};
    Pair y1 = {0, 0}, y2 = {0, 0};
    size_t skip = 44;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer - (skip ? 0 : 44));
        if (got <= 0) break;
        const uint8_t* p = buffer + skip;
        const uint8_t* end = buffer + got;
        skip = 0;
        for (; p + 6 <= end; p += 6) {
            const Pair x = {double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8),
                            double(int32_t(uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24) >> 8)};
            y1 += (x - y1) * kH;
            y2 += (x - y2) * kL;
        }
    }
    close(fd);
    std::printf("%g\n", y1[0] + y1[1] + y2[0] + y2[1]);
    return 0;
}
