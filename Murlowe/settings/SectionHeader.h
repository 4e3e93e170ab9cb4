#pragma once

#include <QWidget>

class QLabel;

// The small header over a settings section: a brand-blue symbol and the title in upper case,
// tracked a little. The title is looked up from its key again whenever the language changes.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(QString titleKey, const QString& icon, QWidget* parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    QString titleText() const;

private:
    void retranslate();

    QString m_titleKey;
    QLabel* m_title = nullptr;
};
