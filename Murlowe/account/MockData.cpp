/*
 * Supplies fixed sample statistics and a dictation history. Both are function-local statics, built
 * on the first call and handed out by const reference, so callers see the same objects with the
 * same ids and dates each time. The history's dates therefore do not move with the clock after
 * that first call.
 */
#include "Murlowe/account/MockData.h"

#include <array>
#include <utility>

namespace MockData {

const UserStats& stats()
{
    static const UserStats sample{14, 847, 23};
    return sample;
}

const QList<HistoryEntry>& recentEntries()
{
    static const QList<HistoryEntry> entries = [] {
        // Minutes before the list is made, paired with the text. Keep them ascending: the list is
        // not sorted, and its newest-first order comes from this one.
        const std::array<std::pair<int, const char*>, 8> samples{{
            {4, "Напомни мне завтра в 10 утра созвониться с командой и обсудить дорожную карту на следующий "
                "квартал."},
            {28,
             "Зафиксируй: главный приоритет — закрыть онбординг пользователя за три экрана, всё остальное "
             "вторично."},
            {92,
             "Идея для лендинга: показывать живую демку диктовки прямо в hero, без видео и без регистрации — "
             "пользователь сразу видит результат."},
            {180,
             "Сделай заметку: проверить, как ведёт себя авто-вставка в Notion, Slack и VS Code — особенно в "
             "полях с авто-капитализацией."},
            {360,
             "Здравствуйте, служба поддержки: после обновления у меня перестала работать вставка текста в "
             "почтовый клиент, подскажите, пожалуйста, что можно проверить."},
            {720, "Список покупок: молоко, хлеб, овсянка, кофе, два авокадо и что-нибудь к ужину."},
            {1440,
             "Тезисы для встречи: метрики недели, блокеры, что выкатили в проде, план на следующую неделю, "
             "риски."},
            {2880,
             "Напомнить себе пересмотреть транскрипт интервью и выписать оттуда три самые ёмкие цитаты."},
        }};
        // Read once for the whole list, so the gaps between entries are exact: 4 minutes is 240
        // seconds back, 2880 is two days. The 60LL makes the product 64-bit, the type addSecs()
        // takes.
        const QDateTime made = QDateTime::currentDateTime();
        QList<HistoryEntry> list;
        for (const auto& [minutesBefore, text] : samples)
            list.append(HistoryEntry{QUuid::createUuid(), made.addSecs(-60LL * minutesBefore),
                                     QString::fromUtf8(text), 0});
        return list;
    }();
    return entries;
}

} // namespace MockData
