#pragma once

#include "Murlowe/ui/RoundedPanel.h"

#include <functional>

class QLabel;

// One question of the help screen's accordion: the question is a header that calls `toggle`
// wherever it is clicked; the answer is laid out only while the caller says the row is open.
class FAQRow : public RoundedPanel {
    Q_OBJECT
public:
    FAQRow(const QString& question, const QString& answer, bool isExpanded, std::function<void()> toggle,
           QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    QWidget* header() const { return m_header; }
    QLabel* answerLabel() const { return m_answer; }

private:
    bool m_expanded;
    QWidget* m_header = nullptr;
    QLabel* m_answer = nullptr;
};
