#pragma once

#include "Murlowe/base/LocalizationCenter.h"
#include "tests/support/AccessibleProgram.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/XTestKeyboard.h"

#include <functional>
#include <memory>
#include <optional>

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
// the running test with the program's log when the program does not follow. The dictations type
// into a text field of the test's own, so a test that calls them links widgets.
class ProgramUser {
public:
    static constexpr int kStepMs = 20'000;
    // How long a hover may take to show what it reveals.
    static constexpr int kHoverMs = 3'000;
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
    // The same with the toggle hotkey of the smart mode, tapped to start and again to stop;
    // `whileRecording` runs once the indicator shows the recording, before the speech.
    QString dictateByToggle(const QByteArray& speech, const QString& shotPrefix,
                            const std::function<void()>& whileRecording = {});
    // Starts a recording with `begin`; once the indicator shows it, runs `whileRecording` and plays
    // `speech` into the virtual microphone to its end; then stops with `end`. False, with a failure
    // added, when the indicator never showed the recording.
    bool speakWhileRecording(const QByteArray& speech, const std::function<void()>& begin,
                             const std::function<void()>& end,
                             const std::function<void()>& whileRecording = {});

    // Quits the program as the desktop does and starts it again on the same home; false when either
    // fails.
    bool restart(const QStringList& arguments = {});
    // What a widget tells of a progress, if it tells any.
    using ProgressReading = std::function<std::optional<double>(const AccessibleProgram::Node&)>;
    // Waits until `done` says so, returning the distinct progress values `read` found meanwhile
    // (by default the values of progress bars), in order, with a picture named `shotName` at the
    // first; none if it never did.
    std::optional<QList<double>> followProgress(const std::function<bool()>& done, const QString& shotName,
                                                const ProgressReading& read = {});
    // On the history screen: rests the pointer on the entry that shows `text`, edits it into
    // `newText` and saves.
    void editHistoryEntry(const QString& text, const QString& newText);
    // Chooses the first item that contains `text` in the shown combo box `index`, with the mouse.
    void choose(int index, const QString& text);
    // On the account screen: signs out and confirms; ends at the sign-in screen.
    void signOut();
    // On the sign-in screen: signs in by e-mail; ends once the main window's sidebar shows.
    void signInByEmail(const QString& email, const QString& password);

    // Presses the sidebar row of a section of the main window: "home", "glossary", ...
    void openSection(const char* section);
    // On the glossary screen: the add form, the term typed, saved; ends once the list shows it.
    void addGlossaryTerm(const QString& term);

    // A picture of the whole screen for a person to look at, when MURLOWE_SHOTS_DIR names a folder.
    static void shot(const QString& name);

private:
    // The last shown, enabled widget named `name`, in the order of the widgets.
    std::optional<AccessibleProgram::Node> lastShown(const QString& name) const;
    QString dictate(const QByteArray& speech, const QString& shotPrefix, const std::function<void()>& begin,
                    const std::function<void()>& end, const std::function<void()>& whileRecording);

    RunningProgram& m_program;
    const ProgramTexts& m_text;
    XTestKeyboard m_keyboard;
    std::unique_ptr<AccessibleProgram> m_ui;
};
