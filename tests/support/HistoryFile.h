#pragma once

#include <QString>
#include <QStringList>

namespace HistoryFile {

// The texts of a dictation history file as written, newest first; none when it is missing.
QStringList texts(const QString& path);

} // namespace HistoryFile
