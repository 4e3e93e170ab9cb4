/*
 * Times two workloads with Google Benchmark: creating and filling a HistoryList from nothing, and
 * giving an existing list a new filtered result. Both take their data from sampleHistory() and
 * their cards from factory(). The BENCHMARK macros only register the functions during static
 * initialisation; they run from main, once the QApplication that widgets need exists.
 */
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/platform/Clipboard.h"
#include "Murlowe/screens/EntryCard.h"
#include "Murlowe/screens/HistoryList.h"
#include "Murlowe/screens/HistoryView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// Building the history list for 5,000 entries and filtering it as a search is typed. Cards are
// made with no-op callbacks: what is measured is the list, the filter and the cards in view.
namespace {

constexpr int kEntries = 5000;

class NullClipboard final : public Clipboard {
public:
    bool setText(const QString&) override { return true; }
    bool setSelectionText(const QString&) override { return true; }
    bool holdsSelectionText() override { return true; }
    Held held(Selection, const QString&) override { return Held::theText; }
};

QList<HistoryEntry> sampleHistory()
{
    const QStringList texts{
        QStringLiteral("Добрый день! Отправляю отчёт за неделю, посмотрите, пожалуйста, до пятницы."),
        QStringLiteral("Remind me to call the office about the new contract tomorrow morning."),
        QStringLiteral(
            "Созвон с командой переносится на четверг, в 15:00 по Москве, ссылка будет в календаре."),
        QStringLiteral("The build passes now; the flaky test was waiting on a timer that never fired, so I "
                       "replaced it with the manual scheduler and it is green ten times in a row."),
        QStringLiteral("Купить молоко, хлеб и кофе."),
    };
    QList<HistoryEntry> entries;
    const QDateTime now = QDateTime::currentDateTime();
    // Entries run from newest to oldest, one minute apart. The texts repeat in turn and the number
    // makes each one distinct: entry 7 gets the third text and " #7".
    for (int i = 0; i < kEntries; ++i)
        entries.append(HistoryEntry{QUuid::createUuid(), now.addSecs(-60LL * i),
                                    texts[i % texts.size()] + QStringLiteral(" #%1").arg(i), 3.0});
    return entries;
}

// Shared by every card and global, so it outlives the lists built in the benchmarks.
NullClipboard g_clipboard;

HistoryList::CardFactory factory()
{
    return [](const HistoryEntry& entry, QWidget* parent) {
        return new EntryCard(
            entry, {}, g_clipboard, [] { return QDateTime::currentDateTime(); }, parent);
    };
}

void BM_BuildList(benchmark::State& state)
{
    const QList<HistoryEntry> entries = sampleHistory();
    for (auto _ : state) {
        // The list is local to the iteration, so its destruction is timed along with building it;
        // the sample entries are made once, outside the timing.
        HistoryList list(factory());
        list.resize(664, 560);
        list.setEntries(entries);
        benchmark::DoNotOptimize(list.contentHeight());
    }
}
BENCHMARK(BM_BuildList)->Unit(benchmark::kMillisecond);

// One keystroke: the filter over the whole history and the list laid out for the result.
void BM_FilterKeystroke(benchmark::State& state)
{
    const QList<HistoryEntry> entries = sampleHistory();
    HistoryList list(factory());
    list.resize(664, 560);
    list.setEntries(entries);
    const QStringList typed{QStringLiteral("о"),
                            QStringLiteral("оф"),
                            QStringLiteral("офи"),
                            QStringLiteral("of"),
                            QStringLiteral("off"),
                            QStringLiteral("t"),
                            QString()};
    // Wraps round the typed texts, so the reported time is an average over broad and narrow
    // searches, not the cost of one.
    int next = 0;
    for (auto _ : state) {
        list.setEntries(HistoryView::filtered(entries, typed[next]));
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(list.contentHeight());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform when constructed. A value
    // already set is kept, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
