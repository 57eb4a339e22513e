#pragma once

// A test's run host whose refusals and questions go to the installed prompter, with the icons the
// programmer window gives them, so the tests read them from their scripted prompter.

#include "ProgramRunControl.h"
#include "Prompts.h"

class PromptedRunHost : public ProgramRunHost {
public:
    void showMessage(const QString& caption, const QString& text) override
    {
        platform::prompter().message(nullptr, caption, text, platform::MessageIcon::None);
    }
    bool askYesNo(const QString& caption, const QString& text, const QString& yesText, const QString& noText) override
    {
        return platform::prompter().askYesNo(nullptr, caption, text, yesText, noText, platform::MessageIcon::Warning);
    }
};
