#include "Murlowe/glossary/GlossaryStore.h"

#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/glossary/GlossaryText.h"
#include "Murlowe/platform/SystemLog.h"

#include <QUuid>
#include <algorithm>

GlossaryStore::GlossaryStore(const QString& filePath) : m_file(filePath)
{
    load();
}

GlossaryStore& GlossaryStore::shared()
{
    static GlossaryStore store(ConfigStore::directory() + QStringLiteral("/glossary.json"));
    return store;
}

const QString& GlossaryStore::localIdPrefix()
{
    static const QString prefix = QStringLiteral("local:");
    return prefix;
}

bool GlossaryStore::isLocalId(const QString& id)
{
    return id.startsWith(localIdPrefix(), Qt::CaseSensitive);
}

QString GlossaryStore::makeLocalId()
{
    return localIdPrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QList<GlossaryEntry> GlossaryStore::all() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void GlossaryStore::replaceAll(const QList<GlossaryEntry>& entries)
{
    std::lock_guard lock(m_mutex);
    m_entries = entries;
    save();
}

std::optional<GlossaryEntry> GlossaryStore::upsert(const QString& term, const std::optional<QString>& variant)
{
    std::lock_guard lock(m_mutex);
    const QString trimmedTerm = GlossaryText::trimmed(term);
    if (trimmedTerm.isEmpty()) {
        SystemLog::write(QStringLiteral("Murlowe glossary: Term cannot be empty"));
        return std::nullopt;
    }
    std::optional<QString> trimmedVariant;
    if (variant && !GlossaryText::trimmed(*variant).isEmpty())
        trimmedVariant = GlossaryText::trimmed(*variant);

    const auto existing = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const GlossaryEntry& entry) {
        return GlossaryText::equalIgnoringCase(entry.term, trimmedTerm);
    });
    if (existing == m_entries.cend()) {
        GlossaryEntry entry{makeLocalId(), trimmedTerm, {}};
        if (trimmedVariant && !GlossaryText::equalIgnoringCase(*trimmedVariant, trimmedTerm))
            entry.variants.append(*trimmedVariant);
        m_entries.prepend(entry);
        save();
        return entry;
    }
    const qsizetype index = existing - m_entries.cbegin();
    if (trimmedVariant)
        addVariant(*trimmedVariant, index);
    save();
    return m_entries.at(index);
}

void GlossaryStore::addVariant(const QString& variant, qsizetype index)
{
    GlossaryEntry& entry = m_entries[index];
    if (GlossaryText::equalIgnoringCase(variant, entry.term))
        return;
    const bool known =
        std::any_of(entry.variants.cbegin(), entry.variants.cend(), [&](const QString& existing) {
            return GlossaryText::equalIgnoringCase(existing, variant);
        });
    if (!known)
        entry.variants.append(variant);
}

std::optional<GlossaryEntry> GlossaryStore::removeVariant(const QString& termId, const QString& variant)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const GlossaryEntry& entry) { return entry.id == termId; });
    if (found == m_entries.end())
        return std::nullopt;
    found->variants.removeIf(
        [&](const QString& existing) { return GlossaryText::equalIgnoringCase(existing, variant); });
    save();
    return *found;
}

void GlossaryStore::remove(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_entries.removeIf([&](const GlossaryEntry& entry) { return entry.id == id; });
    save();
}

void GlossaryStore::reassignId(const QString& from, const QString& to)
{
    std::lock_guard lock(m_mutex);
    if (from == to)
        return;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const GlossaryEntry& entry) { return entry.id == from; });
    if (found == m_entries.end())
        return;
    found->id = to;
    save();
}

void GlossaryStore::upsertEntry(const GlossaryEntry& entry)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const GlossaryEntry& existing) { return existing.id == entry.id; });
    if (found == m_entries.end()) {
        found = std::find_if(m_entries.begin(), m_entries.end(), [&](const GlossaryEntry& existing) {
            return GlossaryText::equalIgnoringCase(existing.term, entry.term);
        });
    }
    if (found == m_entries.end())
        m_entries.prepend(entry);
    else
        *found = entry;
    save();
}

void GlossaryStore::load()
{
    const auto array = m_file.readArray();
    if (!array)
        return;
    QList<GlossaryEntry> entries;
    for (const QJsonValue& value : *array) {
        auto entry = GlossaryEntry::fromJson(value);
        if (!entry) {
            m_file.rejectContent();
            return;
        }
        entries.append(std::move(*entry));
    }
    m_entries = std::move(entries);
}

void GlossaryStore::save()
{
    QJsonArray array;
    for (const GlossaryEntry& entry : std::as_const(m_entries))
        array.append(entry.toJson());
    m_file.write(array);
}
