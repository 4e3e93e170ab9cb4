/*
 * Writes a shell script and follows its progress through two files it leaves in the folder: ready,
 * then received. The script has to be run by the terminal under test; a test waits for ready()
 * before it types.
 */
#include "tests/support/TerminalReader.h"

#include <QDir>
#include <QFile>
#include <QTest>

TerminalReader::TerminalReader(const QString& folder, qsizetype byteCount)
    : m_script(QDir(folder).filePath(QStringLiteral("read.sh"))),
      m_ready(QDir(folder).filePath(QStringLiteral("ready"))),
      m_received(QDir(folder).filePath(QStringLiteral("received")))
{
    QFile file(m_script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Without -icanon the terminal would hold typed bytes back until a newline. The rename at the
    // end keeps a half-written file from showing up as received.
    const QByteArray text =
        QStringLiteral("stty -icanon -echo min 1\n: > '%1'\nhead -c %2 > '%3.part' && mv '%3.part' '%3'\n")
            .arg(m_ready)
            .arg(byteCount)
            .arg(m_received)
            .toUtf8();
    m_written = file.write(text) == text.size();
}

bool TerminalReader::ready() const
{
    return QFile::exists(m_ready);
}

QString TerminalReader::received() const
{
    QFile file(m_received);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TerminalReader::waitForReceived(int timeoutMs) const
{
    QString got;
    const bool arrived = QTest::qWaitFor(
        [&] {
            got = received();
            return !got.isEmpty();
        },
        timeoutMs);
    return arrived ? got : QString();
}
