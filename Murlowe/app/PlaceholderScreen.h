#pragma once

#include <QWidget>

// A quiet page for a part of the app that this build does not have yet.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    PlaceholderScreen(const QString& title, const QString& message, QSize size, QWidget* parent = nullptr);
};
