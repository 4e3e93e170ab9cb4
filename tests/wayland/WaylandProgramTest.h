#pragma once

#include "tests/support/FakeService.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/ProgramUser.h"
#include "tests/support/wayland/TerminalFront.h"
#include "tests/support/wayland/WaylandTextClient.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The built program in a Wayland session of tools/test-env, dictating into a native Wayland window:
// a new account through the first run, speech from the virtual microphone, and the command-line
// actions a desktop's key bindings run. Each case is a first start on this desktop.
class WaylandProgramTest : public testing::Test {
protected:
    static constexpr int kStepMs = ProgramUser::kStepMs;
    static constexpr int kDictationMs = ProgramUser::kDictationMs;

    // The text the tiny recognition model hears in any speech.
    static QString scriptedText();
    // A picture of the compositor's whole output, when MURLOWE_SHOTS_DIR names a folder.
    static void shot(const QString& name);

    void SetUp() override;

    enum class PasteConsent { asked, notNeeded };

    // A new account, then the first run to its end. On the permissions step the user lets the
    // desktop ask for its consent to send keys where the paste needs it, which `answerConsent` gives
    // as the desktop's dialog asks it, and for the shortcuts, which `bindShortcuts` binds where the
    // desktop leaves that to its own settings.
    void onboard(const QString& shotPrefix, const std::function<void()>& answerConsent = {},
                 PasteConsent consent = PasteConsent::asked, const std::function<void()>& bindShortcuts = {});

    // With the Wayland window in front: `begin`, speech once the indicator shows the recording,
    // `end`; returns what arrived in the window. Where nothing arrives, `whyNothing` adds what the
    // desktop saw to the failure.
    QString dictate(const std::function<void()>& begin, const std::function<void()>& end,
                    const QString& shotPrefix, const std::function<std::string()>& whyNothing = {});
    // The same into `front`: a window of another toolkit, or a terminal.
    QString dictateInto(PasteTarget& front, const std::function<void()>& begin,
                        const std::function<void()>& end, const QString& shotPrefix,
                        const std::function<std::string()>& whyNothing = {});
    // The same through `murlowe --dictation=press` and `--dictation=release`.
    QString dictateByCommandLine(const QString& shotPrefix,
                                 const std::function<std::string()>& whyNothing = {});
    QString dictateByCommandLineInto(PasteTarget& front, const QString& shotPrefix);

    // A window a dictation is pasted into, made when its turn comes.
    struct Window {
        const char* name;
        std::function<std::unique_ptr<PasteTarget>()> make;
    };
    // A text field of murlowe-wayland-text-client (or its GTK like), made with `arguments`.
    template <typename... Arguments> static Window textField(const char* name, Arguments... arguments)
    {
        return {name, [arguments...]() -> std::unique_ptr<PasteTarget> {
                    return std::make_unique<WaylandTextClient>(arguments...);
                }};
    }
    // A terminal whose shell reads as many bytes as the dictation has.
    static Window terminal(const TerminalFront::Terminal& which);
    // Dictates by the command line into each window in turn, each to get the text exactly; returns why the
    // windows this machine cannot run were left out.
    QStringList dictateIntoEach(const std::vector<Window>& windows, const QString& shotPrefix);

    // `murlowe --dictation=ACTION`, as the desktop's key binding runs it; the event loop keeps
    // running meanwhile, since a portal the program talks to may live in this process.
    bool runAction(const QString& action);

    RunningProgram m_program{QStringLiteral(MURLOWE_BINARY_DIR "/tests/app/murlowe-loopback-models")};
    const ProgramTexts m_text{LocalizationCenter::systemPreferredLanguages()};
    ProgramUser m_user{m_program, m_text};
    FakeService m_service;
    LoopbackFileServer m_models;
};
