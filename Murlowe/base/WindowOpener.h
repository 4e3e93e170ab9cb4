#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Opens the app's windows by id ("main", "menubar-preview") for code that holds no window. The
// shell installs the means to open them once its windows exist; requests made before that are
// kept and carried out then, in order. Main thread only.
class WindowOpener {
public:
    using OpenFunction = std::function<void(const QString& id)>;

    void setOpenFunction(OpenFunction open);
    bool canOpen() const { return static_cast<bool>(m_open); }
    void open(const QString& id);

private:
    OpenFunction m_open;
    QStringList m_pending;
};
