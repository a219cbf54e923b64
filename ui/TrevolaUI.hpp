// The plug-in's editor window.
#pragma once

#include "DistrhoUI.hpp"

START_NAMESPACE_DISTRHO

class TrevolaUI : public UI {
public:
    TrevolaUI();

protected:
    void onNanoDisplay() override;
    void parameterChanged(uint32_t index, float value) override;
    void programLoaded(uint32_t index) override;
    // The framework requires it; state values reach the editor through the texts.
    void stateChanged(const char* key, const char* value) override;

private:
    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrevolaUI)
};

END_NAMESPACE_DISTRHO
