/*
 * Checks the PKCE pair, the OAuth state and the base64url encoding. One published example pins
 * challengeFor(), and the pair from make() is then checked against that function, so its verifier
 * and challenge must belong together.
 */
#include "Murlowe/account/PKCE.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(PKCE, ChallengeMatchesTheS256ExampleOfRfc7636)
{
    EXPECT_EQ(PKCE::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCE, FreshValuesHaveTheirLengthAlphabetAndDiffer)
{
    static const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const auto first = PKCE::make();
    const auto second = PKCE::make();
    ASSERT_TRUE(first && second);
    // Unpadded base64url carries 6 bits per character, so 32 bytes take 43 characters (256 / 6,
    // rounded up) and 16 bytes take 22.
    EXPECT_EQ(first->verifier.size(), 43);
    EXPECT_EQ(first->challenge.size(), 43);
    EXPECT_TRUE(base64Url.match(first->verifier).hasMatch());
    EXPECT_EQ(first->challenge, PKCE::challengeFor(first->verifier));
    EXPECT_NE(first->verifier, second->verifier);

    const auto state = OAuthState::random();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->size(), 22);
    EXPECT_TRUE(base64Url.match(*state).hasMatch());
    EXPECT_NE(*state, *OAuthState::random());
}

TEST(PKCE, Base64UrlReplacesPlusAndSlashAndDropsPadding)
{
    // 0xfb 0xff standard-encodes as "+/8=".
    EXPECT_EQ(base64UrlEncoded(QByteArray("\xfb\xff", 2)), QStringLiteral("-_8"));
    EXPECT_EQ(base64UrlEncoded({}), QString());
}
