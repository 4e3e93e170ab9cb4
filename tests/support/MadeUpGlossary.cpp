/*
 * Strings together syllables picked by a seeded generator, so the same size gives the same list.
 * The two syllable lists match in order and length, which makes the first variant a Cyrillic
 * spelling of the term's first word.
 */
#include "tests/support/MadeUpGlossary.h"

#include <QStringList>

namespace {

QString word(quint32 seed, const QStringList& syllables, int length)
{
    QString text;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits choose, since the low bits of such a generator repeat quickly. Seed 0
        // picks syllables 0 and 6, "kavo".
        text += syllables[static_cast<qsizetype>((seed >> 16) % static_cast<quint32>(syllables.size()))];
    }
    return text;
}

} // namespace

namespace MadeUpGlossary {

QList<GlossaryEntry> entries(int size)
{
    const QStringList latin{u"ka"_qs,  u"ter"_qs, u"lo"_qs,  u"mi"_qs, u"dra"_qs,
                            u"sen"_qs, u"vo"_qs,  u"pix"_qs, u"gu"_qs, u"ne"_qs};
    const QStringList cyrillic{u"ка"_qs,  u"тер"_qs, u"ло"_qs,   u"ми"_qs, u"дра"_qs,
                               u"сен"_qs, u"во"_qs,  u"пикс"_qs, u"гу"_qs, u"не"_qs};
    QList<GlossaryEntry> list;
    for (int i = 0; i < size; ++i) {
        const int length = 2 + i % 3;
        QString term = word(quint32(i), latin, length);
        if (i % 4 == 0)
            term += u' ' + word(quint32(i + 7), latin, 2);
        list.append({u"id-%1"_qs.arg(i),
                     term,
                     {word(quint32(i), cyrillic, length), word(quint32(i + 1), cyrillic, length)}});
    }
    return list;
}

} // namespace MadeUpGlossary
