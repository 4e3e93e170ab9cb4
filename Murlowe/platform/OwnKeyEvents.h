#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

// The keys the program itself presses on the desktop (its paste), so that its own hotkeys never take
// them for the user's: a terminal's Control+Shift+V holds exactly the toggle's Control+Shift. The
// composition root makes the one instance and hands it to the key injector and the hotkey source. Main
// thread only.
class OwnKeyEvents : public QObject {
    Q_OBJECT
public:
    struct KeyEvent {
        quint32 keycode = 0; // as the hotkey source reports it
        bool pressed = false;
        bool operator==(const KeyEvent&) const = default;
    };

    // Held while a chord is on its way to the desktop; when the last copy goes, all of it has been sent.
    class Chord {
    public:
        explicit Chord(OwnKeyEvents& owner) : m_owner(&owner) {}
        ~Chord();
        Chord(const Chord&) = delete;
        Chord& operator=(const Chord&) = delete;

    private:
        QPointer<OwnKeyEvents> m_owner;
    };

    explicit OwnKeyEvents(QObject* parent = nullptr);

    // Called just before a chord is sent, with its key events in order where the hotkey source hears
    // each of them (X11); without, where the desktop tells only of its shortcuts (the portal).
    [[nodiscard]] std::shared_ptr<Chord> sending(const QList<KeyEvent>& events = {});

    // For a source of key events: whether `event` is one of a chord's not heard yet. It is taken off
    // then, so that a later press of the same key is the user's.
    bool takeIfOwn(KeyEvent event);

    // For a source of the desktop's shortcuts: a chord is on its way, or went so recently that the
    // desktop may still be acting on it.
    bool isChordUnderWay() const;

signals:
    // Every chord has been sent in full: a source of key events reads now what has reached it. What it
    // has not heard of them by then is forgotten, so that no key of the user's is taken for ours later.
    void chordSent();

private:
    void chordEnded();

    QList<KeyEvent> m_expected;
    int m_chordsUnderWay = 0;
    QTimer m_settling;
};
