/*
 * Times one glossary pass over a made-up transcript for several transcript lengths and glossary
 * sizes. The text and the entries are built once before the loop, so only
 * GlossaryPostProcessor::apply() is measured.
 */
#include "Murlowe/correction/CrossLingualAliases.h"
#include "Murlowe/correction/GlossaryPostProcessor.h"
#include "tests/support/MadeUpGlossary.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

QList<GlossaryEntry> glossary(int size)
{
    return CrossLingualAliases::merged(MadeUpGlossary::entries(size));
}

QString transcript(int words)
{
    const QStringList common{u"мы"_qs,        u"сегодня"_qs,   u"запустили"_qs, u"новый"_qs,    u"сервис"_qs,
                             u"и"_qs,         u"проверили"_qs, u"что"_qs,       u"данные"_qs,   u"в"_qs,
                             u"постгресе"_qs, u"клод"_qs,      u"код"_qs,       u"работают"_qs, u"быстро,"_qs,
                             u"кетерло"_qs,   u"потом"_qs,     u"юз"_qs,        u"стейт"_qs};
    QStringList text;
    // A step of 7 shares no factor with the 19 words, so the whole list is used before a word
    // repeats: indexes 0, 7, 14, 2, 9.
    for (int i = 0; i < words; ++i)
        text.append(common[(i * 7) % common.size()]);
    return text.join(u' ');
}

void BM_GlossaryMatch(benchmark::State& state)
{
    // range(0) is the word count and range(1) the entry count, so Args({20, 1000}) is a short text
    // against a large glossary.
    const QList<GlossaryEntry> entries = glossary(static_cast<int>(state.range(1)));
    const QString text = transcript(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GlossaryPostProcessor::apply(text, entries));
}
BENCHMARK(BM_GlossaryMatch)
    ->Args({100, 1000})
    ->Args({100, 100})
    ->Args({20, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace
