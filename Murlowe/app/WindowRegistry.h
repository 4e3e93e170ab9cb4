#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// The app's windows by id ("main", "menubar-preview"): opening an id makes its window when none
// is open, else brings the open one forward (restored, raised and activated). One window per id.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);

    void add(const QString& id, WindowFactory make);
    void open(const QString& id);
    // Makes the window of `id` minimized, neither raised nor given the keyboard, when none is open;
    // an open one is left as it is.
    void openInBackground(const QString& id);
    // The open window of that id, or null.
    QWidget* window(const QString& id) const;
    QList<QWidget*> openWindows() const;

signals:
    void windowOpened(const QString& id, QWidget* window);
    // Emitted while the window closes, before it is gone.
    void windowClosing(const QString& id, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window of `id`, made when none is open; null for an unknown id.
    QWidget* made(const QString& id);

    QHash<QString, WindowFactory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};
