/*
 * Records hotkeys with a HotkeyRecorder in a shown window and checks what it commits, shows and
 * announces. The key events are sent to a neighbouring text field, so a capture has to take them
 * away from the widget that would normally receive them. A click on the recorder's button starts a
 * capture; a complete hotkey ends it with one hotkeyRecorded signal, while Escape, a second click
 * or hiding the window ends it with none.
 */
#include "Murlowe/dictation_views/HotkeyRecorder.h"

#include "Murlowe/base/Localization.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One key event to send. The key is a plain int, so a row can give a character code that has no
// Qt::Key name, such as 0x0416.
struct Key {
    enum Kind { press, release } kind;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text = {};
};

// The modifiers are the state that the event reports; the caller spells them out because nothing
// here keeps track of held keys.
Key down(int key, Qt::KeyboardModifiers modifiers = {}, QString text = {})
{
    return {Key::press, key, modifiers, std::move(text)};
}
Key up(int key, Qt::KeyboardModifiers modifiers = {})
{
    return {Key::release, key, modifiers};
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kMeta = Qt::MetaModifier;

// The value before each capture, which has to stay in place when a capture ends without a commit.
const Hotkey kOld{HotkeyModifiers(HotkeyModifiers::kOption | HotkeyModifiers::kCommand), std::nullopt,
                  std::nullopt};

// A window with a text field that has the focus, as in the settings page; the recorder sits in it.
class HotkeyRecorderTest : public ::testing::Test {
protected:
    // The layout, field and recorder belong to m_window, which deletes them, so the raw pointers
    // are not freed here. The field gets the focus, which makes it the place where stray keys
    // would end up.
    HotkeyRecorderTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        layout->addWidget(m_field);
        m_recorder = new HotkeyRecorder(QStringLiteral("Push to talk"), QStringLiteral("Hold to dictate"),
                                        kOld, &m_window);
        layout->addWidget(m_recorder);
        m_window.show();
        m_field->setFocus();
    }

    // Sends to the field even during a capture; events sent straight to the recorder would not
    // show whether it takes keys meant for others.
    void type(const QList<Key>& keys)
    {
        for (const Key& key : keys) {
            if (key.kind == Key::press)
                QTest::sendKeyEvent(QTest::Press, m_field, Qt::Key(key.key), key.text, key.modifiers);
            else
                QTest::sendKeyEvent(QTest::Release, m_field, Qt::Key(key.key), key.text, key.modifiers);
        }
    }

    QWidget m_window;
    QLineEdit* m_field = nullptr;
    HotkeyRecorder* m_recorder = nullptr;
};

struct CaptureCase {
    const char* name;
    QList<Key> keys;
    std::optional<Hotkey> committed; // none: the capture is still running and nothing was written
};

// The fixture is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CaptureTest : public HotkeyRecorderTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureTest, CommitsWhatWasPressed)
{
    QSignalSpy recorded(m_recorder, &HotkeyRecorder::hotkeyRecorded);
    m_recorder->button()->click();
    ASSERT_TRUE(m_recorder->isRecording());
    type(GetParam().keys);
    EXPECT_TRUE(m_field->text().isEmpty()) << "a key reached the focused field during the capture";
    const auto& expected = GetParam().committed;
    if (!expected) {
        EXPECT_TRUE(m_recorder->isRecording());
        EXPECT_EQ(recorded.count(), 0);
        EXPECT_EQ(m_recorder->hotkey(), kOld);
        return;
    }
    EXPECT_FALSE(m_recorder->isRecording());
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(recorded.at(0).at(0).value<Hotkey>(), *expected);
    EXPECT_EQ(m_recorder->hotkey(), *expected);
    EXPECT_EQ(m_recorder->buttonText(), expected->display());
    // What the button shows now is what it shows after a restart reads the token form back (a "+"
    // key cannot survive that form at all).
    if (expected->keyToken != QStringLiteral("+")) {
        // The result is dereferenced without a check, so a new row needs a token that fromPynput()
        // can parse.
        EXPECT_EQ(Hotkey::fromPynput(expected->pynputString())->display(), expected->display());
    }
}

// Builds a hotkey without a key, so label and token are both absent. The raw value is a union of
// modifier bits, in which the rows below expect Alt as kOption and Meta or Super as kCommand.
Hotkey modifiersOnly(std::int64_t raw)
{
    return {HotkeyModifiers(raw), std::nullopt, std::nullopt};
}
Hotkey withKey(std::int64_t raw, const QString& label, const QString& token)
{
    return {HotkeyModifiers(raw), label, token};
}
using M = HotkeyModifiers;

// With modifiers alone, the fullest set reached counts: Meta, then Alt, then letting both go
// commits the two together, which equals kOld and must still be announced. A release whose press
// came before the click commits nothing. With a key, the event's text does not decide: ctrlAltK
// carries the control character "\x0b" and still gives "K". Backtab is stored as Tab with Shift.
// Home, F13, keypad Enter and the like are passed over, so letting go of Ctrl afterwards commits
// Ctrl alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, CaptureTest,
    ::testing::Values(
        CaptureCase{"shiftAlone", {down(Qt::Key_Shift, kShift), up(Qt::Key_Shift)}, modifiersOnly(M::kShift)},
        // Some platforms report a modifier key's own event with the state before it.
        CaptureCase{"shiftAloneStateBefore",
                    {down(Qt::Key_Shift), up(Qt::Key_Shift, kShift)},
                    modifiersOnly(M::kShift)},
        CaptureCase{"peakOfSuperThenAlt",
                    {down(Qt::Key_Meta, kMeta), down(Qt::Key_Alt, kMeta | kAlt), up(Qt::Key_Alt, kMeta),
                     up(Qt::Key_Meta)},
                    modifiersOnly(M::kOption | M::kCommand)},
        CaptureCase{
            "superLeftKey", {down(Qt::Key_Super_L, kMeta), up(Qt::Key_Super_L)}, modifiersOnly(M::kCommand)},
        CaptureCase{"heldBeforeTheClick", {up(Qt::Key_Meta)}, std::nullopt},
        CaptureCase{"ctrlAltK",
                    {down(Qt::Key_Control, kCtrl), down(Qt::Key_Alt, kCtrl | kAlt),
                     down(Qt::Key_K, kCtrl | kAlt, QStringLiteral("\x0b"))},
                    withKey(M::kControl | M::kOption, QStringLiteral("K"), QStringLiteral("k"))},
        CaptureCase{"cyrillicLetter",
                    {down(Qt::Key_Control, kCtrl), down(0x0416, kCtrl)},
                    withKey(M::kControl, QStringLiteral("Ж"), QStringLiteral("ж"))},
        CaptureCase{"shiftedDigit",
                    {down(Qt::Key_Alt, kAlt), down(Qt::Key_Exclam, kAlt | kShift)},
                    withKey(M::kOption | M::kShift, QStringLiteral("!"), QStringLiteral("!"))},
        CaptureCase{"plusSign",
                    {down(Qt::Key_Plus, kCtrl)},
                    withKey(M::kControl, QStringLiteral("+"), QStringLiteral("+"))},
        CaptureCase{"functionKey",
                    {down(Qt::Key_F5, kCtrl | kMeta)},
                    withKey(M::kControl | M::kCommand, QStringLiteral("F5"), QStringLiteral("<f5>"))},
        CaptureCase{"backspace",
                    {down(Qt::Key_Backspace, kAlt)},
                    withKey(M::kOption, QStringLiteral("Backspace"), QStringLiteral("<backspace>"))},
        CaptureCase{"shiftTab",
                    {down(Qt::Key_Backtab, kShift)},
                    withKey(M::kShift, QStringLiteral("Tab"), QStringLiteral("<tab>"))},
        CaptureCase{"arrow",
                    {down(Qt::Key_Left, kCtrl)},
                    withKey(M::kControl, QStringLiteral("Left"), QStringLiteral("<left>"))},
        CaptureCase{"unnamedKeysThenRelease",
                    {down(Qt::Key_Control, kCtrl), down(Qt::Key_Home, kCtrl), down(Qt::Key_PageUp, kCtrl),
                     down(Qt::Key_Delete, kCtrl), down(Qt::Key_F13, kCtrl),
                     down(Qt::Key_Enter, kCtrl | Qt::KeypadModifier), up(Qt::Key_Control)},
                    modifiersOnly(M::kControl)},
        CaptureCase{"capsLockAlone", {down(Qt::Key_CapsLock), up(Qt::Key_CapsLock)}, std::nullopt},
        // A key without a modifier could never be heard by the global listener: refused.
        CaptureCase{"bareFunctionKey", {down(Qt::Key_F5), up(Qt::Key_F5)}, std::nullopt},
        CaptureCase{"bareLetter", {down(Qt::Key_A, {}, QStringLiteral("a"))}, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// A refused key leaves the capture running: F5 alone only brings up the hint, and Ctrl with F5
// then commits without another click.
TEST_F(HotkeyRecorderTest, KeyWithoutModifierIsRefusedWithAHintUntilAModifierIsAdded)
{
    QSignalSpy recorded(m_recorder, &HotkeyRecorder::hotkeyRecorded);
    m_recorder->button()->click();
    EXPECT_TRUE(m_recorder->notice().isEmpty());
    type({down(Qt::Key_F5)});
    EXPECT_EQ(m_recorder->notice(), L(QStringLiteral("settings.hotkey.needs_modifier")));
    // The check above would also hold if L() returned the identifier itself; this one rules that
    // out.
    EXPECT_NE(m_recorder->notice(), QStringLiteral("settings.hotkey.needs_modifier"))
        << "no text for the hint";
    EXPECT_EQ(m_recorder->buttonText(), L(QStringLiteral("settings.hotkey.recording")));
    type({up(Qt::Key_F5), down(Qt::Key_Control, kCtrl), down(Qt::Key_F5, kCtrl)});
    ASSERT_EQ(recorded.count(), 1);
    EXPECT_EQ(m_recorder->hotkey(), withKey(M::kControl, QStringLiteral("F5"), QStringLiteral("<f5>")));
    EXPECT_TRUE(m_recorder->notice().isEmpty()) << "the hint belongs to the capture that is over";
}

TEST_F(HotkeyRecorderTest, CapturesEndWithoutWritingOnEscapeClickOrHiding)
{
    QSignalSpy recorded(m_recorder, &HotkeyRecorder::hotkeyRecorded);
    const QList<std::pair<const char*, std::function<void()>>> endings = {
        {"escapeWithModifiers",
         [this] {
             // Ctrl with another key would be a hotkey to commit, so this makes sure that Escape
             // cancels even with a modifier down.
             type({down(Qt::Key_Control, kCtrl), down(Qt::Key_Escape, kCtrl)});
         }},
        {"secondClick", [this] { m_recorder->button()->click(); }},
        {"rowHidden", [this] { m_window.hide(); }},
    };
    for (const auto& [name, end] : endings) {
        m_window.show();
        m_recorder->button()->click();
        EXPECT_EQ(m_recorder->buttonText(), L(QStringLiteral("settings.hotkey.recording"))) << name;
        end();
        EXPECT_FALSE(m_recorder->isRecording()) << name;
        EXPECT_EQ(m_recorder->buttonText(), kOld.display()) << name;
        // Keys after the capture reach the app again.
        m_window.show();
        m_field->setFocus();
        // The field still holds the "x" of the round before, which would make this one read "xx".
        m_field->clear();
        QTest::keyClick(m_field, Qt::Key_X, {}, 0);
        EXPECT_EQ(m_field->text(), QStringLiteral("x")) << name;
    }
    EXPECT_EQ(recorded.count(), 0);
    EXPECT_EQ(m_recorder->hotkey(), kOld);
}

TEST_F(HotkeyRecorderTest, AppShortcutPressedDuringACaptureIsCapturedAndDoesNotAct)
{
    QAction action(&m_window);
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    action.setShortcutContext(Qt::ApplicationShortcut);
    m_window.addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);
    // Qt matches shortcuts against the active window, so the test waits until there is one;
    // otherwise the 0 below would prove nothing.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_recorder->button()->click();
    QTest::keyClick(m_field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_EQ(m_recorder->hotkey(), withKey(M::kControl, QStringLiteral("K"), QStringLiteral("k")));
    // The first Ctrl+K ended the capture by committing, so the same keys now go to the action.
    // This also shows that the shortcut was in working order when it stayed silent before.
    QTest::keyClick(m_field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(triggered.count(), 1) << "after the capture the shortcut works again";
}

// A Hotkey with neither modifiers nor a key gets a text of its own, and the second check makes
// sure that this is not the bare identifier.
TEST_F(HotkeyRecorderTest, EmptyHotkeyShowsItsText)
{
    m_recorder->setHotkey(Hotkey{});
    EXPECT_EQ(m_recorder->buttonText(), L(QStringLiteral("settings.hotkey.empty")));
    EXPECT_NE(m_recorder->buttonText(), QStringLiteral("settings.hotkey.empty"));
}

} // namespace

namespace {

// The row at rest, capturing, and refusing a key without a modifier, for a person to look at.
TEST_F(HotkeyRecorderTest, ScreenshotsOfTheRow)
{
    // MURLOWE_BINARY_DIR has to be a string literal, since it is joined to the path at compile
    // time.
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    m_window.setStyleSheet(QStringLiteral("background: white;"));
    m_window.resize(420, 120);
    // Fatal assertions need a function that returns nothing, as this lambda does. A failed one
    // leaves only the lambda, and the test goes on with the next picture.
    const auto save = [&](const char* name) {
        // Lets pending layout and paint events run, so that the picture shows the state just set.
        QCoreApplication::processEvents();
        const QImage image = m_recorder->grab().toImage();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(folder + QStringLiteral("/hotkey-recorder-%1.png").arg(QLatin1String(name))));
    };
    save("idle");
    // Taken before the capture starts, as the height that the row with the hint has to exceed.
    const int idleHeight = m_recorder->sizeHint().height();
    m_recorder->button()->click();
    save("recording");
    type({down(Qt::Key_F5)});
    save("refused");
    EXPECT_GT(m_recorder->sizeHint().height(), idleHeight) << "the hint line did not appear";
}

} // namespace
