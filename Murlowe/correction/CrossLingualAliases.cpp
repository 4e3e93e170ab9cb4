/*
 * Supplies the built-in aliases and folds them into a copy of the user's glossary, adding to the
 * user's entries without replacing them.
 */
#include "Murlowe/correction/CrossLingualAliases.h"

#include "Murlowe/base/Unicode.h"

const QList<GlossaryEntry>& CrossLingualAliases::entries()
{
    static const QList<GlossaryEntry> builtIn{
        {u"seed:claude-code"_qs, u"Claude Code"_qs, {u"клод код"_qs, u"клод-код"_qs}},
        {u"seed:usestate"_qs, u"useState"_qs, {u"юзстейт"_qs, u"юз стейт"_qs}},
        {u"seed:postgresql"_qs, u"PostgreSQL"_qs, {u"постгрес"_qs, u"постгрескл"_qs}},
    };
    return builtIn;
}

QList<GlossaryEntry> CrossLingualAliases::merged(QList<GlossaryEntry> user)
{
    for (const GlossaryEntry& alias : entries()) {
        const QString aliasTerm = Unicode::lowercased(alias.term);
        // Terms are matched without case, and the first matching user entry takes the variants. A
        // user's "postgresql" keeps its own spelling and gains "постгрес".
        auto found = std::find_if(user.begin(), user.end(), [&](const GlossaryEntry& entry) {
            return Unicode::lowercased(entry.term) == aliasTerm;
        });
        if (found == user.end()) {
            user.append(alias);
            continue;
        }
        for (const QString& variant : alias.variants) {
            const QString lowered = Unicode::lowercased(variant);
            // Variants added earlier in this loop are checked too, so none is appended twice in
            // different case.
            const bool present =
                std::any_of(found->variants.cbegin(), found->variants.cend(),
                            [&](const QString& own) { return Unicode::lowercased(own) == lowered; });
            if (!present)
                found->variants.append(variant);
        }
    }
    return user;
}
