/*
 * Overrides an environment variable, or removes it when given no value, until the end of the
 * scope.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Sets an environment variable for one scope, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<QByteArray> value)
        : m_name(name), m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                              : std::optional<QByteArray>())
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* m_name;
    // Empty if the variable was not set, which differs from set to an empty text.
    std::optional<QByteArray> m_old;
};
