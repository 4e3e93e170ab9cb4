/*
 * Checks that an APIError looks up its text when it is asked for, not when it is made, so one
 * error object changes its words along with the shared center's language.
 */
#include "Murlowe/base/APIError.h"

#include "Murlowe/base/LocalizationCenter.h"

#include <gtest/gtest.h>

TEST(APIError, DescriptionsComeFromTheTableOfTheMoment)
{
    auto& center = LocalizationCenter::shared();
    center.setLanguage(AppLanguage::En);
    const APIError conflict = APIError::conflict(QStringLiteral("term exists"));
    const QString english = conflict.localizedDescription();
    EXPECT_EQ(english, center.text("error.conflict"));
    // The detail given to conflict() stays out of what the user reads.
    EXPECT_FALSE(english.contains("term exists"));
    // Two different errors share the one text under error.server.
    EXPECT_EQ(APIError::serverError(503).localizedDescription(),
              APIError::forbidden().localizedDescription());
    EXPECT_EQ(APIError::serverError(503).localizedDescription(), center.text("error.server"));
    EXPECT_EQ(APIError::unauthorized().localizedDescription(), center.text("error.auth_expired"));
    // Free text passes through as it is, so it reads the same in both languages.
    EXPECT_EQ(APIError::other("HTTP 418").localizedDescription(), "HTTP 418");

    center.setLanguage(AppLanguage::Ru);
    EXPECT_NE(conflict.localizedDescription(), english);
    EXPECT_EQ(APIError::other("HTTP 418").localizedDescription(), "HTTP 418");
    // A description that still starts with the key's prefix means the lookup found no text.
    for (const APIError& error : {APIError::network(), APIError::rateLimited(), APIError::decoding(),
                                  APIError::validation(), APIError::serverError(500)})
        EXPECT_FALSE(error.localizedDescription().startsWith("error.")) << "every key has a Russian text";
}
