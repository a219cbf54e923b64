// The editor on screens of higher density: it opens at its size times the scale the
// host or the desktop gives, keeps its proportions, and draws and answers the pointer
// at that size. A program of its own, on a virtual screen large enough for scale 2.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/editor_host.hpp"
#include "host/offline_host.hpp"
#include "host/png_writer.hpp"
#include "host/virtual_display.hpp"
#include "tests/ui/scoped_env.hpp"
#include "tests/ui/control_points.hpp"
#include "ui/editor/palette.hpp"
#include "tests/ui/x_pointer.hpp"

namespace trevola::testing {
namespace {

using namespace ensemble;
using fixtures::buttonFill;
using fixtures::controlCentre;
using fixtures::labelBand;
namespace palette = editor::palette;

class ScaledEditor : public ::testing::Test {
protected:
    // The window is placed for its size before it grows to its scale: room for both.
    // One connection stays open throughout: the server starts afresh whenever its last
    // client leaves, and refuses the next one meanwhile.
    static void SetUpTestSuite() {
        display.reset(new VirtualDisplay("3840x2160x24"));
        keeper = XOpenDisplay(nullptr);
    }
    static void TearDownTestSuite() {
        if (keeper != nullptr) XCloseDisplay(keeper);
        keeper = nullptr;
        display.reset();
    }
    static std::unique_ptr<VirtualDisplay> display;
    static Display* keeper;

    OfflineHost host{48000.0, 512};

    void SetUp() override {
        host.activate();
        mkdir((std::string(TREVOLA_BINARY_DIR) + "/test-artifacts").c_str(), 0755);
    }

    static bool is(const Picture& p, float x, float y, editor::Rgb c) {
        const uint8_t* px = p.at(static_cast<uint32_t>(x * p.width / 1080), static_cast<uint32_t>(y * p.height / 780));
        return px[0] == c.r && px[1] == c.g && px[2] == c.b;
    }

    // Rows of a rectangle of design units holding label ink: the height of its text.
    static int inkRows(const Picture& p, const fixtures::DesignRect& r, editor::Rgb paper) {
        int rows = 0;
        for (uint32_t y = static_cast<uint32_t>(r.top * p.height / 780); y <= r.bottom * p.height / 780; ++y) {
            bool ink = false;
            for (uint32_t x = static_cast<uint32_t>(r.left * p.width / 1080); x <= r.right * p.width / 1080 && !ink; ++x) {
                const uint8_t* px = p.at(x, y);
                ink = std::abs(px[0] - paper.r) + std::abs(px[1] - paper.g) + std::abs(px[2] - paper.b) > 90;
            }
            rows += ink;
        }
        return rows;
    }

    Picture shot(EditorHost& editor, const std::string& name) {
        Picture picture = editor.screenshot();
        writePng(picture, std::string(TREVOLA_BINARY_DIR) + "/test-artifacts/" + name + ".png");
        return picture;
    }
};

std::unique_ptr<VirtualDisplay> ScaledEditor::display;
Display* ScaledEditor::keeper = nullptr;

TEST_F(ScaledEditor, OpensAtItsSizeTimesTheHostsScale) {
    int labelRowsAtOne = 0;
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        EditorHost editor(host, EditorHost::Access::direct, scale);
        editor.pump(9, 10);
        EXPECT_EQ(editor.width(), static_cast<uint32_t>(std::lround(840 * scale)));
        EXPECT_NEAR(editor.height(), 607 * scale, 1.0);
        // The design space's proportions, as the window's own constraint keeps them.
        EXPECT_NEAR(double(editor.width()) / editor.height(), 1080.0 / 780.0, 0.002);
        uint32_t minWidth = 0, minHeight = 0;
        bool keep = false;
        editor.geometryConstraints(minWidth, minHeight, keep);
        EXPECT_EQ(minWidth, static_cast<uint32_t>(720 * scale));
        EXPECT_EQ(minHeight, static_cast<uint32_t>(520 * scale));
        EXPECT_TRUE(keep);
        EXPECT_LE(minWidth, editor.width());
        EXPECT_LE(minHeight, editor.height());

        char name[32];
        std::snprintf(name, sizeof name, "editor_scale_%.1f", scale);
        const Picture picture = shot(editor, name);
        ASSERT_EQ(picture.width, editor.width());
        EXPECT_TRUE(is(picture, 15, 15, palette::background));
        EXPECT_TRUE(is(picture, buttonFill("importMidi").x, buttonFill("importMidi").y, palette::faceInactive));
        EXPECT_TRUE(is(picture, buttonFill("generate").x, buttonFill("generate").y, palette::faceActive));
        // Labels grow with the window: their text is as many times taller.
        const int rows = inkRows(picture, labelBand("generate"), palette::faceActive);
        if (scale == 1.0) labelRowsAtOne = rows;
        EXPECT_GE(rows, 6);
        EXPECT_NEAR(rows, labelRowsAtOne * scale, 2.0);

        // The pointer lands where the controls are drawn.
        XPointer pointer;
        const float before = host.parameter(kLoop);
        int wx = 0, wy = 0;
        editor.screenPosition(wx, wy);
        const fixtures::DesignPoint loop = controlCentre("loop");
        pointer.moveTo(wx + static_cast<int>(loop.x * editor.width() / 1080),
                       wy + static_cast<int>(loop.y * editor.height() / 780));
        editor.pump(2, 5);
        pointer.button(1, true);
        editor.pump(2, 5);
        pointer.button(1, false);
        editor.pump(2, 5);
        EXPECT_EQ(host.parameter(kLoop), 1.0f - before);
    }
}

using fixtures::ScopedEnv;

// The desktop's resources, as `xrdb` leaves them on the screen's root window, for as
// long as this lives.
class DesktopResources {
public:
    explicit DesktopResources(const std::string& resources) : d(XOpenDisplay(nullptr)) {
        if (d == nullptr) return;
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.c_str()),
                        static_cast<int>(resources.size()));
        XSync(d, False);
    }
    ~DesktopResources() {
        if (d == nullptr) return;
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False));
        XCloseDisplay(d);
    }
    DesktopResources(const DesktopResources&) = delete;
    DesktopResources& operator=(const DesktopResources&) = delete;

private:
    Display* d;
};

// Without a scale from the host, the desktop's: the framework's own variable, or the
// font resolution of the X resources (192 dots per inch is twice the ordinary 96).
TEST_F(ScaledEditor, WithoutTheHostsScaleTakesTheDesktops) {
    {
        ScopedEnv scale("DPF_SCALE_FACTOR", "2");
        EditorHost editor(host, EditorHost::Access::direct, 0.0);
        editor.pump(5, 10);
        EXPECT_EQ(editor.width(), 1680u);
        EXPECT_NEAR(editor.height(), 1214, 1.0);
    }
    {
        ScopedEnv scale("DPF_SCALE_FACTOR", nullptr);
        DesktopResources resources("Xft.dpi:\t192\n");
        EditorHost editor(host, EditorHost::Access::direct, 0.0);
        editor.pump(5, 10);
        EXPECT_DOUBLE_EQ(editor.scaleFactor(), 2.0);
        EXPECT_EQ(editor.width(), 1680u);
        EXPECT_NEAR(editor.height(), 1214, 1.0);
        shot(editor, "editor_scale_xft_dpi_192");
    }
}

}  // namespace
}  // namespace trevola::testing
