#include "Murlowe/platform/KeyRepeatSetting.h"
#include "Murlowe/platform/SettingKeyRepeatHold.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

namespace {

const QString kFileName = QStringLiteral("kcminputrc");
const QByteArray kGroupHeader = QByteArrayLiteral("[Keyboard]");
const QByteArray kKey = QByteArrayLiteral("KeyRepeat");
const QByteArray kOff = QByteArrayLiteral("nothing");
// KWin's value where no file sets one.
const QByteArray kDefault = QByteArrayLiteral("repeat");
// A state is this tag, then the user's own value after a space where the user's file has one.
const QByteArray kStateTag = QByteArrayLiteral("kcminputrc");

using ChangedKeys = QHash<QString, QByteArrayList>;

// The lines of a KConfig file and where its [Keyboard] group and KeyRepeat entry are.
struct ConfigLines {
    QByteArrayList lines;
    qsizetype group = -1; // the header's line
    qsizetype entry = -1;

    explicit ConfigLines(const QString& path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        bool inGroup = false;
        for (qsizetype line = 0; line < lines.size(); ++line) {
            const QByteArray text = lines.at(line).trimmed();
            if (text.startsWith('[')) {
                inGroup = text == kGroupHeader && group < 0;
                group = inGroup ? line : group;
            } else if (inGroup && entry < 0 && text.split('=').constFirst().trimmed() == kKey) {
                entry = line;
            }
        }
    }

    // Whether the group has no entry left (blank lines aside).
    bool groupEmpty() const
    {
        for (qsizetype line = group + 1; line < lines.size(); ++line) {
            const QByteArray text = lines.at(line).trimmed();
            if (text.startsWith('['))
                break;
            if (!text.isEmpty())
                return false;
        }
        return true;
    }

    std::optional<QByteArray> value() const
    {
        if (entry < 0)
            return std::nullopt;
        const QByteArray& line = lines.at(entry);
        return line.mid(line.indexOf('=') + 1).trimmed();
    }
};

// KDE Plasma's own setting ([Keyboard] KeyRepeat in kcminputrc: "repeat", "accent" or "nothing"), which
// KWin reads again when KConfig's change signal names it, and hands to every window. The user's file is
// edited line by line, so that the rest of it stays exactly as the desktop wrote it.
class KdeKeyRepeatSetting final : public KeyRepeatSetting {
public:
    KdeKeyRepeatSetting(QString userFile, QStringList systemFiles)
        : m_userFile(std::move(userFile)), m_systemFiles(std::move(systemFiles))
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<QByteArrayList>();
            qDBusRegisterMetaType<ChangedKeys>();
            return true;
        }();
        Q_UNUSED(registered);
    }

    bool canSwitch() override
    {
        const QFileInfo file(m_userFile);
        return QDBusConnection::sessionBus().isConnected() &&
               (file.exists() ? file.isWritable() : QFileInfo(file.absolutePath()).isWritable());
    }

    bool isOn() override { return effectiveValue() != kOff; }

    QByteArray state() override
    {
        const std::optional<QByteArray> own = ConfigLines(m_userFile).value();
        return own ? kStateTag + ' ' + *own : kStateTag;
    }

    void switchOff() override { write(kOff); }

    bool putBack(const QByteArray& state) override
    {
        if (state == kStateTag)
            write(std::nullopt);
        else if (state.startsWith(kStateTag + ' '))
            write(state.mid(kStateTag.size() + 1));
        else
            return false;
        return true;
    }

private:
    // The user's file overrides the system's, the first system folder the later ones.
    QByteArray effectiveValue() const
    {
        for (const QString& path : QStringList{m_userFile} + m_systemFiles)
            if (const std::optional<QByteArray> value = ConfigLines(path).value())
                return *value;
        return kDefault;
    }

    // Sets the user's own value, or takes it out (with a group it leaves empty) where none is given.
    void write(const std::optional<QByteArray>& value)
    {
        ConfigLines config(m_userFile);
        QByteArrayList& lines = config.lines;
        const QByteArray entry = kKey + '=' + value.value_or(QByteArray());
        if (value && config.entry >= 0) {
            lines[config.entry] = entry;
        } else if (value && config.group >= 0) {
            lines.insert(config.group + 1, entry);
        } else if (value) {
            if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
                lines.append(QByteArray());
            lines << kGroupHeader << entry;
        } else if (config.entry >= 0) {
            lines.removeAt(config.entry);
            // A group this setting added goes again with the blank line before it.
            if (config.groupEmpty()) {
                lines.removeAt(config.group);
                if (config.group == lines.size() && config.group > 0 && lines.constLast().trimmed().isEmpty())
                    lines.removeLast();
            }
        }
        QDir().mkpath(QFileInfo(m_userFile).absolutePath());
        QSaveFile file(m_userFile);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (const QByteArray& line : std::as_const(lines))
            file.write(line + '\n');
        if (file.commit())
            tellTheDesktop();
    }

    static void tellTheDesktop()
    {
        QDBusMessage changed =
            QDBusMessage::createSignal(QLatin1Char('/') + kFileName, QStringLiteral("org.kde.kconfig.notify"),
                                       QStringLiteral("ConfigChanged"));
        changed << QVariant::fromValue(
            ChangedKeys{{QString::fromLatin1(kGroupHeader.mid(1).chopped(1)), {kKey}}});
        QDBusConnection::sessionBus().send(changed);
    }

    QString m_userFile;
    QStringList m_systemFiles;
};

} // namespace

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::createKde(const QString& notePath, const QString& configFolder)
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    QString userFolder = folders.isEmpty() ? QString() : folders.takeFirst();
    if (!configFolder.isEmpty()) {
        userFolder = configFolder;
        folders.clear();
    }
    QStringList systemFiles;
    for (const QString& folder : std::as_const(folders))
        systemFiles << QDir(folder).filePath(kFileName);
    return std::make_unique<SettingKeyRepeatHold>(
        std::make_unique<KdeKeyRepeatSetting>(QDir(userFolder).filePath(kFileName), systemFiles), notePath);
}
