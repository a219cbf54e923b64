#include "ui/TrevolaUI.hpp"

START_NAMESPACE_DISTRHO

namespace {
// Drawing happens in a fixed design space stretched onto the window.
constexpr float kDesignWidth = 1080.0f;
constexpr float kDesignHeight = 780.0f;
}  // namespace

TrevolaUI::TrevolaUI() : UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT) {}

void TrevolaUI::onNanoDisplay() {
    scale(getWidth() / kDesignWidth, getHeight() / kDesignHeight);
    beginPath();
    rect(0, 0, kDesignWidth, kDesignHeight);
    fillColor(11, 17, 24);
    fill();
}

void TrevolaUI::parameterChanged(uint32_t, float) {}

void TrevolaUI::programLoaded(uint32_t) {}

void TrevolaUI::stateChanged(const char*, const char*) {}

UI* createUI() { return new TrevolaUI(); }

END_NAMESPACE_DISTRHO
