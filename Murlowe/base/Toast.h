#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// One transient notice. Texts arrive already localised and are shown as they are.
struct Toast {
    enum class Kind { Error, Info, Success };

    struct Action {
        QString label;
        std::function<void()> handler; // runs on the main thread

        // Actions compare by their labels only.
        bool operator==(const Action& other) const { return label == other.label; }
    };

    Toast(Kind noticeKind, QString text, std::optional<Action> button = std::nullopt)
        : id(QUuid::createUuid()), kind(noticeKind), message(std::move(text)), action(std::move(button))
    {
    }

    static Toast error(const QString& message) { return Toast(Kind::Error, message); }
    static Toast info(const QString& message) { return Toast(Kind::Info, message); }
    static Toast success(const QString& message) { return Toast(Kind::Success, message); }

    QUuid id; // fresh for every notice, so equal texts are still different notices
    Kind kind;
    QString message;
    std::optional<Action> action;

    bool operator==(const Toast& other) const = default;
};
