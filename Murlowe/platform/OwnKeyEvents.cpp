#include "Murlowe/platform/OwnKeyEvents.h"

namespace {

// A desktop answers for a key before its compositor has read it (KDE's portal hands keys on without
// waiting), and tells of a shortcut the key set off a few hops later still.
constexpr int kSettlingMs = 300;

} // namespace

OwnKeyEvents::Chord::~Chord()
{
    if (m_owner)
        m_owner->chordEnded();
}

OwnKeyEvents::OwnKeyEvents(QObject* parent) : QObject(parent)
{
    m_settling.setSingleShot(true);
    m_settling.setInterval(kSettlingMs);
}

std::shared_ptr<OwnKeyEvents::Chord> OwnKeyEvents::sending(const QList<KeyEvent>& events)
{
    m_expected.append(events);
    ++m_chordsUnderWay;
    m_settling.stop();
    return std::make_shared<Chord>(*this);
}

bool OwnKeyEvents::takeIfOwn(KeyEvent event)
{
    const qsizetype index = m_expected.indexOf(event);
    if (index < 0)
        return false;
    m_expected.removeAt(index);
    return true;
}

bool OwnKeyEvents::isChordUnderWay() const
{
    return m_chordsUnderWay > 0 || m_settling.isActive();
}

void OwnKeyEvents::chordEnded()
{
    if (--m_chordsUnderWay > 0)
        return;
    emit chordSent();
    m_expected.clear();
    m_settling.start();
}
