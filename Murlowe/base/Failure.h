#pragma once

#include <QException>
#include <QString>
#include <exception>

// How the small error enumerations travel: thrown inside a subsystem and carried across threads
// by QFuture, caught by the caller as Failure (any error, with its localised text) or as
// FailureOf<E> (to look at the enumeration itself).
class Failure : public QException {
public:
    virtual QString localizedDescription() const = 0;
};

// E is a small value type with `QString localizedDescription() const`.
template <typename E> class FailureOf final : public Failure {
public:
    explicit FailureOf(E error) : m_error(std::move(error)) {}

    const E& error() const { return m_error; }
    QString localizedDescription() const override { return m_error.localizedDescription(); }

    void raise() const override { throw *this; }
    FailureOf* clone() const override { return new FailureOf(*this); }

private:
    E m_error;
};

template <typename E> [[noreturn]] void throwFailure(E error)
{
    throw FailureOf<E>(std::move(error));
}

// The text of whatever ended an operation: a Failure's localised description, else the message of
// a standard exception, else "unknown error".
QString failureText(const std::exception& failure);
QString failureText(const std::exception_ptr& failure);
