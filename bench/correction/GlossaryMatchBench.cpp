#include "Murlowe/correction/CrossLingualAliases.h"
#include "Murlowe/correction/GlossaryPostProcessor.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Pronounceable made-up words, the same on every run.
QString word(int seed, const QStringList& syllables, int length)
{
    QString text;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245 + 12345;
        text += syllables[static_cast<int>((static_cast<unsigned>(seed) >> 16) % syllables.size())];
    }
    return text;
}

QList<GlossaryEntry> glossary(int size)
{
    const QStringList latin{u"ka"_qs, u"ter"_qs, u"lo"_qs, u"mi"_qs, u"dra"_qs, u"sen"_qs, u"vo"_qs, u"pix"_qs, u"gu"_qs, u"ne"_qs};
    const QStringList cyrillic{u"ка"_qs, u"тер"_qs, u"ло"_qs, u"ми"_qs, u"дра"_qs, u"сен"_qs, u"во"_qs, u"пикс"_qs, u"гу"_qs, u"не"_qs};
    QList<GlossaryEntry> entries;
    for (int i = 0; i < size; ++i) {
        const int length = 2 + i % 3;
        QString term = word(i, latin, length);
        if (i % 4 == 0)
            term += u' ' + word(i + 7, latin, 2);
        entries.append({u"id-%1"_qs.arg(i), term, {word(i, cyrillic, length), word(i + 1, cyrillic, length)}});
    }
    return CrossLingualAliases::merged(entries);
}

QString transcript(int words)
{
    const QStringList common{u"мы"_qs, u"сегодня"_qs, u"запустили"_qs, u"новый"_qs, u"сервис"_qs, u"и"_qs,
                             u"проверили"_qs, u"что"_qs, u"данные"_qs, u"в"_qs, u"постгресе"_qs, u"клод"_qs,
                             u"код"_qs, u"работают"_qs, u"быстро,"_qs, u"кетерло"_qs, u"потом"_qs, u"юз"_qs, u"стейт"_qs};
    QStringList text;
    for (int i = 0; i < words; ++i)
        text.append(common[(i * 7) % common.size()]);
    return text.join(u' ');
}

void BM_GlossaryMatch(benchmark::State& state)
{
    const QList<GlossaryEntry> entries = glossary(static_cast<int>(state.range(1)));
    const QString text = transcript(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GlossaryPostProcessor::apply(text, entries));
}
BENCHMARK(BM_GlossaryMatch)->Args({100, 1000})->Args({100, 100})->Args({20, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
