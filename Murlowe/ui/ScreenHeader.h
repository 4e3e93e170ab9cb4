#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The head of a main-window screen: its title on the left and a count on the right of one row, and
// the rows the screen adds below it.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    // `countName` is the count label's object name, by which tests and screenshots find it.
    explicit ScreenHeader(const QString& countName, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* count() const { return m_count; }
    // The row of the title and the count, for controls that stand after the count.
    QHBoxLayout* titleRow() const { return m_titleRow; }
    // The column under the title row.
    QVBoxLayout* rows() const { return m_rows; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
