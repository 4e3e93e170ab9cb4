#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Keychain.h"
#include "Murlowe/base/LaunchAtLogin.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/platform/Autostart.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The expected values also fix the fallbacks, which unknown or blank input must reach without
// failing.
TEST(DeviceFacts, ProcessorMemoryAndNames)
{
    EXPECT_EQ(ChipDetector::fromMachine("aarch64"), Chip::AppleSilicon);
    EXPECT_EQ(ChipDetector::fromMachine("arm64"), Chip::AppleSilicon);
    EXPECT_EQ(ChipDetector::fromMachine("x86_64"), Chip::Intel);
    // An empty machine name falls to Intel instead of giving an error or a third value.
    EXPECT_EQ(ChipDetector::fromMachine(""), Chip::Intel);
    EXPECT_EQ(apiValue(Chip::AppleSilicon), "apple_silicon");
    EXPECT_EQ(displayKey(Chip::Intel), "bootstrap.chip.intel");

    // The divisor is 2^30: 17179869184 / 1073741824 = 16 exactly, and 1610612736 / 1073741824 =
    // 1.5, which becomes 2.
    EXPECT_EQ(DeviceInfo::ramGbFor(17179869184LL), 16);
    EXPECT_EQ(DeviceInfo::ramGbFor(12884901888LL), 12);
    EXPECT_EQ(DeviceInfo::ramGbFor(1610612736LL), 2) << "1.5 GiB rounds away from zero";
    // The limit is 16 GiB compared in bytes. One byte less already counts as low memory, although
    // it would still round to 16 GB.
    EXPECT_FALSE(DeviceInfo::isLowMemoryForLLM(17179869184LL));
    EXPECT_TRUE(DeviceInfo::isLowMemoryForLLM(17179869183LL));
    EXPECT_GT(DeviceInfo::ramGb(), 0);

    // The name and VERSION_ID are joined with their quotes removed. Without a version the name
    // stands alone, and only without a name is the kernel release in the second argument used.
    EXPECT_EQ(DeviceInfo::osVersionFrom("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "6.1"),
              "Debian GNU/Linux 12");
    EXPECT_EQ(DeviceInfo::osVersionFrom("NAME=Arch Linux\n", "6.6"), "Arch Linux");
    EXPECT_EQ(DeviceInfo::osVersionFrom("", "6.1.0-18-amd64"), "Linux 6.1.0-18-amd64");
    EXPECT_EQ(DeviceInfo::deviceModelFrom("ThinkPad X1\n"), "ThinkPad X1");
    // A model that is blank after trimming becomes "?", so there is always something to show.
    EXPECT_EQ(DeviceInfo::deviceModelFrom(" \n"), "?");
    EXPECT_FALSE(DeviceInfo::deviceModel().isEmpty());
}

TEST(DeviceFacts, InstallIdIsMadeOnceAndKept)
{
    PrivateHome home;
    UserDefaults defaults(home.path("defaults.ini"));
    const QString first = DeviceInfo::installID(defaults);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    // The second call finds the stored ID and returns it; only a missing one is made anew, as the
    // removal below shows.
    EXPECT_EQ(DeviceInfo::installID(defaults), first);
    defaults.remove("deviceInstallID");
    const QString second = DeviceInfo::installID(defaults);
    EXPECT_NE(second, first);
    // The first UserDefaults is still alive here, so the ID has to be visible to another object
    // without waiting for a destructor.
    EXPECT_EQ(UserDefaults(home.path("defaults.ini")).stringValue("deviceInstallID"), second)
        << "kept across launches";
    // A stored value is returned as it is, with no check of its format.
    defaults.setValue("deviceInstallID", "not-a-uuid");
    EXPECT_EQ(DeviceInfo::installID(defaults), "not-a-uuid");
}

// Asking for it registers unless the state is Enabled, so RequiresApproval and NotFound both
// register again. Asking against it unregisters only when Enabled. The call succeeds even when the
// system is left alone.
TEST(LaunchAtLogin, CallsTheSystemOnlyWhenTheStateDiffers)
{
    struct Case {
        Autostart::Status state;
        bool asked;
        int registers;
        int unregisters;
    };
    const std::vector<Case> cases{
        {Autostart::Status::Enabled, true, 0, 0},           {Autostart::Status::NotRegistered, false, 0, 0},
        {Autostart::Status::RequiresApproval, false, 0, 0}, {Autostart::Status::RequiresApproval, true, 1, 0},
        {Autostart::Status::NotFound, true, 1, 0},          {Autostart::Status::Enabled, false, 0, 1},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts the call counts from zero.
        RecordingAutostart autostart;
        autostart.state = c.state;
        EXPECT_TRUE(LaunchAtLogin::set(c.asked, autostart));
        EXPECT_EQ(autostart.registerCalls, c.registers);
        EXPECT_EQ(autostart.unregisterCalls, c.unregisters);
    }
    RecordingAutostart refusing;
    refusing.refuse = true;
    // Must exist before the call, or the failure line would go uncaptured.
    const LogCapture capture;
    EXPECT_FALSE(LaunchAtLogin::set(true, refusing));
    const QStringList lines = capture.lines();
    EXPECT_EQ(lines, QStringList{"Murlowe: LaunchAtLogin.set(true) failed — refused"});
}

// Two layers of escaping apply. Quoting puts a backslash before a double quote, dollar, backtick
// or backslash, and the desktop-entry string then doubles each backslash. So a quote ends up
// behind two backslashes, and one backslash becomes two and then four. A percent sign is doubled
// because Exec uses it for field codes, but it needs no quotes. Each argument is quoted
// separately, so "--section=home" stays bare beside "a b".
TEST(XdgAutostart, ExecLineSurvivesAwkwardPaths)
{
    struct Case {
        QString program;
        QStringList arguments;
        QString exec;
    };
    const std::vector<Case> cases{
        {"/usr/bin/murlowe", {}, "/usr/bin/murlowe"},
        {"/home/ann/My Apps/murlowe", {}, R"("/home/ann/My Apps/murlowe")"},
        {"/opt/100%/murlowe", {}, "/opt/100%%/murlowe"},
        {R"(/tmp/a"b$c`d\e/murlowe)", {}, R"("/tmp/a\\"b\\$c\\`d\\\\e/murlowe")"},
        {"/opt/murlowe", {"--section=home", "a b"}, R"(/opt/murlowe --section=home "a b")"},
        {"/opt/Мурлоу/murlowe", {}, "/opt/Мурлоу/murlowe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgAutostart::execValue(c.program, c.arguments), c.exec) << c.program.toStdString();
}

// The entry names the program for the desktop to try first, so that once the program is gone (the
// package removed, a portable install taken away) a login starts nothing.
TEST(XdgAutostart, TheEntryNamesTheProgramForTheDesktopToTry)
{
    // In the last row the backslash is doubled only once, where Exec would need four, and the
    // percent sign stays single, since field codes belong to Exec.
    const struct {
        QString program;
        QString tryExec;
    } cases[] = {
        {"/usr/lib/murlowe/murlowe", "/usr/lib/murlowe/murlowe"},
        {"/home/ann/.local/lib/murlowe/current/bin/murlowe",
         "/home/ann/.local/lib/murlowe/current/bin/murlowe"},
        // A path, not a command line: no quotes, only the escapes of a desktop-entry string.
        {"/home/ann/My Apps/Murlowe.AppImage", "/home/ann/My Apps/Murlowe.AppImage"},
        {R"(/opt/a\b/100%/murlowe)", R"(/opt/a\\b/100%/murlowe)"},
    };
    for (const auto& c : cases) {
        const QStringList lines =
            XdgAutostart(QStringLiteral("/nonexistent/murlowe.desktop"), c.program).entryText().split(u'\n');
        // Comparing the whole filtered list also proves that there is exactly one TryExec line.
        EXPECT_EQ(lines.filter(QRegularExpression("^TryExec=")), QStringList{"TryExec=" + c.tryExec})
            << c.program.toStdString();
    }

    // The entry an earlier build wrote gains it at the next start; one the user changed stays as it is.
    PrivateHome home;
    const QString path = home.path("murlowe.desktop");
    // Writes the entry, makes an XdgAutostart and returns what the file then holds. The
    // constructor alone does the updating, as nothing else is called on the object. The file is
    // closed first so that no text is still in the buffer.
    const auto placeThenStart = [&](const QByteArray& text) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        XdgAutostart autostart(path, "/usr/lib/murlowe/murlowe");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray earlier =
        "[Desktop Entry]\nType=Application\nName=Murlowe\nExec=/usr/lib/murlowe/murlowe\n"
        "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    EXPECT_TRUE(placeThenStart(earlier).contains("\nTryExec=/usr/lib/murlowe/murlowe\n"));
    // One added line is enough to count as the user's change, and the file must then stay the same
    // to the byte.
    EXPECT_EQ(placeThenStart(earlier + "Hidden=true\n"), earlier + "Hidden=true\n");
}

// An entry that cannot be brought up to date stays as it was, and the start says why, once.
TEST(XdgAutostart, AnEntryNotBroughtUpToDateIsLoggedOnce)
{
    PrivateHome home;
    const QString path = home.path("murlowe.desktop");
    const QByteArray earlier =
        "[Desktop Entry]\nType=Application\nName=Murlowe\nExec=/usr/lib/murlowe/murlowe\n"
        "Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    // Capture starts before the limit, so the lines of both starts are seen.
    const LogCapture log;
    {
        // The entry's first four lines alone take 16 + 17 + 13 + 30 = 76 bytes, so the updated
        // text cannot fit in 64. The old entry survives only if it is not truncated before the new
        // text is complete. The block ends the limit before the checks.
        const FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isSet());
        // Each pass makes a new object, so the memory of having logged must outlive any one of
        // them.
        for (int start = 0; start < 2; ++start)
            XdgAutostart autostart(path, "/usr/lib/murlowe/murlowe");
    }
    const QStringList said = log.matching(QStringLiteral("start at login"));
    ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(
        said[0].startsWith(QStringLiteral("Murlowe: the start at login not brought up to date — ") + path))
        << said[0].toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
}

TEST(XdgAutostart, EntryComesAndGoesAndTheDesktopCanSwitchItOff)
{
    PrivateHome home;
    const QString path = home.path("config/autostart/murlowe.desktop");
    XdgAutostart autostart(path, "/home/ann/My Apps/murlowe");
    EXPECT_EQ(autostart.status(), Autostart::Status::NotRegistered);
    QString error;
    ASSERT_TRUE(autostart.registerItem(&error)) << error.toStdString();
    EXPECT_EQ(autostart.status(), Autostart::Status::Enabled);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/home/ann/My Apps/murlowe\"\n"));

    // Hidden=true is how a desktop switches an entry off without deleting it. The file is still
    // there, yet status() must report NotRegistered.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_EQ(autostart.status(), Autostart::Status::NotRegistered);

    // Removal works on a hidden entry too, although its status already reads NotRegistered.
    ASSERT_TRUE(autostart.unregisterItem(&error));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(autostart.unregisterItem(&error)) << "removing what is not there is fine";
}

TEST(Keychain, RoundTripOnTheSecretService)
{
    MURLOWE_REQUIRE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
                        ? QStringLiteral("needs the D-Bus session and keyring of tools/test-env")
                        : QString());
    const QString key = QStringLiteral("test_refresh_token");
    // The store keeps items between runs, so one left behind would spoil the read below.
    ASSERT_TRUE(Keychain::remove(key, SecretStore::system()));
    EXPECT_FALSE(Keychain::read(key, SecretStore::system()));
    EXPECT_TRUE(Keychain::remove(key, SecretStore::system())) << "deleting a missing item succeeds";

    ASSERT_TRUE(Keychain::write("first", key, SecretStore::system()));
    // Writing to an existing key replaces its value, and text outside ASCII must come back
    // unchanged.
    ASSERT_TRUE(Keychain::write("второй ✓", key, SecretStore::system()));
    EXPECT_EQ(Keychain::read(key, SecretStore::system()), "второй ✓");

    // The same account under another service is someone else's item.
    SecretStore& store = SecretStore::system();
    // Stored directly, past Keychain, because Keychain takes no service name. Its remove must
    // leave this item alone, and the last line clears it so that nothing stays in the keyring.
    ASSERT_EQ(store.store("org.example.Other", key, "theirs"), SecretStore::Access::granted);
    ASSERT_TRUE(Keychain::remove(key, SecretStore::system()));
    EXPECT_FALSE(Keychain::read(key, SecretStore::system()));
    EXPECT_EQ(store.lookup("org.example.Other", key), "theirs");
    EXPECT_TRUE(store.clear("org.example.Other", key));
}
