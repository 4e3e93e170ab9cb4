/*
 * Dictates into a line edit that the test itself shows, and returns the text that arrives there.
 * The two public methods differ in their keys and in the form of the speech; dictate() does the
 * rest through speakWhileRecording(). The test needs a QApplication, since a widget is made here.
 */
#include "tests/support/ProgramUser.h"
#include "tests/support/VirtualMicrophone.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

// The dictations into a text field of the test's own: the one part of ProgramUser the widget kit
// serves, so that a test which only starts the program and presses its widgets links no widgets.

QString ProgramUser::dictateByHotkey(const QString& speech, const QString& shotPrefix)
{
    return dictate(
        TestSpeech::pcm16(speech), shotPrefix,
        [this] {
            // Both keys stay down while the speech plays; the second function lets them go in
            // reverse order.
            m_keyboard.press("Alt_L");
            m_keyboard.press("Super_L");
        },
        [this] {
            m_keyboard.release("Super_L");
            m_keyboard.release("Alt_L");
        },
        {});
}

QString ProgramUser::dictateByToggle(const QByteArray& speech, const QString& shotPrefix,
                                     const std::function<void()>& whileRecording)
{
    // Presses and releases the whole combination, so no key is held during the speech. The same
    // tap both starts and stops the recording.
    const auto tap = [this] {
        m_keyboard.press("Control_L");
        m_keyboard.press("Shift_L");
        m_keyboard.release("Shift_L");
        m_keyboard.release("Control_L");
    };
    return dictate(speech, shotPrefix, tap, tap, whileRecording);
}

QString ProgramUser::dictate(const QByteArray& speech, const QString& shotPrefix,
                             const std::function<void()>& begin, const std::function<void()>& end,
                             const std::function<void()>& whileRecording)
{
    QLineEdit front;
    front.resize(480, 40);
    front.show();
    front.activateWindow();
    // Checked before any key is pressed, so this early return leaves none held down.
    if (!QTest::qWaitForWindowActive(&front)) {
        ADD_FAILURE() << "the window to dictate into never became active";
        return {};
    }
    front.setFocus();

    const bool recording = speakWhileRecording(speech, begin, end, whileRecording);
    // Without a recording the wait for text is skipped. The wait ends at the first text to arrive,
    // and a failure still lets the picture be taken.
    EXPECT_TRUE(recording && QTest::qWaitFor([&] { return !front.text().isEmpty(); }, kDictationMs))
        << "nothing was pasted" << (front.isActiveWindow() ? "" : " (the window lost the keyboard)") << '\n'
        << log();
    // Draws at once, so the pasted text is on screen for the picture.
    front.repaint();
    shot(shotPrefix + QStringLiteral("-6-dictated"));
    return front.text();
}
