#pragma once

#include "Murlowe/base/LocalizationCenter.h"
#include "tests/support/AccessibleProgram.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/XTestKeyboard.h"

#include <memory>

// The texts the program shows, in the interface language it picks from the same environment.
class ProgramTexts {
public:
    explicit ProgramTexts(const QStringList& preferredLanguages);
    QString operator()(const char* key) const;

private:
    LocalizationCenter m_center;
};

// A person using the built program: its widgets found and pressed through the accessibility bus,
// its hotkeys held on the X keyboard, speech played into the virtual microphone. The steps fail
// the running test with the program's log when the program does not follow.
class ProgramUser {
public:
    static constexpr int kStepMs = 20'000;
    static constexpr int kDictationMs = 30'000;

    ProgramUser(RunningProgram& program, const ProgramTexts& text);

    // Why this machine cannot run such a walk (display, keys, microphone, accessibility), or empty.
    QString missing() const;

    // Starts the program with its widgets published, once it says it started; false otherwise.
    bool start(const QStringList& arguments = {});
    AccessibleProgram& ui() { return *m_ui; }
    XTestKeyboard& keyboard() { return m_keyboard; }
    // The program's log, for the message of a failed step.
    std::string log() const;

    // Welcome, then a new account by e-mail; ends once the model preparation shows.
    void signUpByEmail(const QString& email, const QString& password, const QString& shotPrefix);
    // Permissions and the hotkey; ends once the program armed the hotkeys for a signed-in user.
    void finishFlow(const QString& shotPrefix);
    // With a text field of another application in front: holds the push-to-talk keys, speaks once
    // the indicator shows the recording, lets go, and waits for the text to be pasted there.
    // Returns what arrived in the field.
    QString dictateByHotkey(const QString& speech, const QString& shotPrefix);

    // Presses the sidebar row of a section of the main window: "home", "glossary", ...
    void openSection(const char* section);
    // On the glossary screen: the add form, the term typed, saved; ends once the list shows it.
    void addGlossaryTerm(const QString& term);

    // A picture of the whole screen for a person to look at, when MURLOWE_SHOTS_DIR names a folder.
    static void shot(const QString& name);

private:
    RunningProgram& m_program;
    const ProgramTexts& m_text;
    XTestKeyboard m_keyboard;
    std::unique_ptr<AccessibleProgram> m_ui;
};
