#pragma once

#include <QWidget>

class QLabel;

// The three password requirements (length, digit, capital), each with a mark: a faint circle
// while nothing is typed, then a green check for a met rule and a circle for an unmet one.
class RequirementsList : public QWidget {
    Q_OBJECT
public:
    struct Req {
        QString id;
        QString label;
        bool met = false;
    };

    explicit RequirementsList(QWidget* parent = nullptr);

    void setPassword(const QString& password);
    static QList<Req> requirements(const QString& password);

private:
    void refresh();

    QString m_password;
    QList<QLabel*> m_icons;
    QList<QLabel*> m_labels;
};
