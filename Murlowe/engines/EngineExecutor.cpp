#include "Murlowe/engines/EngineExecutor.h"

#include <QThreadPool>

namespace EngineExecutor {

QThreadPool* pool()
{
    static QThreadPool* const instance = [] {
        auto* created = new QThreadPool; // lives as long as the process, like the engines
        created->setMaxThreadCount(8);
        created->setObjectName(QStringLiteral("Engines"));
        return created;
    }();
    return instance;
}

} // namespace EngineExecutor
