#include "Murlowe/engines/WhisperCppBridgeError.h"

QString WhisperCppBridgeError::localizedDescription() const
{
    switch (m_case) {
    case Case::inferenceFailed:
        return QStringLiteral("Ошибка распознавания (whisper.cpp %1).").arg(m_code);
    case Case::modelMissing:
        return QStringLiteral("Мультиязычная модель для Intel ещё не установлена.");
    case Case::loadFailed:
        break;
    }
    return QStringLiteral("Не удалось загрузить мультиязычную модель.");
}
