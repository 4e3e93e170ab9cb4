/*
 * Answers account calls on this computer. Calls run through afterPause(), except the token getters
 * and sendDeviceInfo(), whose futures are ready at once. The provider sign-ins build their result
 * straight after the pause, while e-mail login and registration chain a LocalPasswords check in
 * between through checkedSignIn(). Thrown failures travel inside the returned future, and m_pauses
 * holds the scheduled calls until a later pause sweeps out the finished ones.
 */
#include "Murlowe/account/MockAPIClient.h"

#include "Murlowe/account/LocalGlossary.h"
#include "Murlowe/account/NoServiceError.h"
#include "Murlowe/account/UserStore.h"
#include "Murlowe/base/Failure.h"

#include <QPromise>
#include <QRegularExpression>
#include <QUuid>
#include <memory>

namespace {

const QString kDemoAccessToken = QStringLiteral("demo-bearer-value");

// Lowers the rest as well as raising the first letter: "rED" gives "Red".
QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

// Upper-case UUID text without braces; two calls in demoAuthResult() give the two tokens different
// endings.
QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

Me demoMe(const QString& email, const QString& displayName, AuthProvider provider)
{
    Me me;
    me.email = email;
    me.displayName = displayName;
    me.provider = provider;
    me.memberSince = QDateTime::currentDateTimeUtc();
    return me;
}

AuthResult demoAuthResult(AuthProvider provider, const std::optional<QString>& email,
                          const std::optional<QString>& displayName, bool isNew)
{
    const QString address = email.value_or(MockAPIClient::demoEmail(provider));
    const QString name = displayName.value_or(MockAPIClient::nameFor(address));
    return AuthResult{QStringLiteral("mock.jwt.") + uuidText(), QStringLiteral("mock.refresh.") + uuidText(),
                      demoMe(address, name, provider), isNew};
}

} // namespace

MockAPIClient::MockAPIClient(LocalGlossary& glossary, SecretStore& secrets, Scheduler& scheduler)
    : m_glossary(glossary), m_passwords(secrets), m_scheduler(scheduler)
{
}

QString MockAPIClient::demoEmail(AuthProvider provider)
{
    return QStringLiteral("user@%1.demo.murlowe.app").arg(rawValue(provider));
}

QString MockAPIClient::nameFor(const QString& email)
{
    const QString local = email.split(QLatin1Char('@'), Qt::SkipEmptyParts).value(0, QStringLiteral("user"));
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    const QStringList pieces = local.split(separators, Qt::SkipEmptyParts);
    // Reached when the part consists of separators alone, such as "--"; it is then used as it
    // stands, so the name is not empty.
    if (pieces.isEmpty())
        return capitalised(local);
    QStringList words;
    for (const QString& piece : pieces)
        words.append(capitalised(piece));
    return words.join(QLatin1Char(' '));
}

template <typename T> QFuture<T> MockAPIClient::afterPause(std::function<T()> answer)
{
    // QPromise can be moved but not copied; holding it by shared pointer keeps the scheduled
    // lambda copyable.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // Finished calls are swept here and not in their own callback, which would otherwise destroy
    // the ScheduledCall it is running from.
    m_pauses.remove_if([](const auto& pause) { return *pause.second; });
    auto done = std::make_shared<bool>(false);
    ScheduledCall call = m_scheduler.schedule(kPauseSeconds, [promise, done, answer = std::move(answer)] {
        try {
            // addResult() has no form for void, so a void answer is just run and finish() alone
            // completes the future.
            if constexpr (std::is_void_v<T>)
                answer();
            else
                promise->addResult(answer());
        } catch (const QException& failure) {
            // Hands the failure to the future, where it skips the plain then() steps chained to
            // it.
            promise->setException(failure);
        }
        // finish() runs synchronous continuations at once, and one of them may start another
        // pause, as updateProfile() does through me(). The done flag is set only afterwards, so
        // the sweep in that nested call leaves this still running entry in the list.
        promise->finish();
        *done = true;
    });
    m_pauses.emplace_back(std::move(call), done);
    return future;
}

QFuture<AuthResult> MockAPIClient::signIn(AuthProvider provider, const std::optional<QString>& email,
                                          const std::optional<QString>& displayName, bool isNew)
{
    return afterPause<AuthResult>([=] { return demoAuthResult(provider, email, displayName, isNew); });
}

QFuture<AuthResult> MockAPIClient::checkedSignIn(std::function<QFuture<void>()> check, const QString& email,
                                                 const std::optional<QString>& displayName)
{
    // The check starts on this thread once the pause is over; the answer is made where it ends.
    return afterPause<void>([] {})
        .then(QtFuture::Launch::Sync, std::move(check))
        .unwrap()
        .then(QtFuture::Launch::Sync, [email, displayName] {
            // Reached only if the check passed. Login and registration share this step, so a new
            // account is also reported with isNew false.
            return demoAuthResult(AuthProvider::Email, email, displayName, false);
        });
}

QFuture<AuthResult> MockAPIClient::login(const QString& email, const QString& password)
{
    // The check is wrapped in a lambda so that hashing and keyring work start after the pause and
    // not when login() is called.
    return checkedSignIn([this, email, password] { return m_passwords.signIn(email, password); }, email,
                         std::nullopt);
}

QFuture<AuthResult> MockAPIClient::registerAccount(const QString& email, const QString& password,
                                                   const QString& name)
{
    // signUp() refuses an address that already keeps a password, so registering twice fails with a
    // conflict where a repeated login() would compare.
    return checkedSignIn([this, email, password] { return m_passwords.signUp(email, password); }, email,
                         name);
}

QFuture<AuthResult> MockAPIClient::oauthExchange(AuthProvider provider, const QString&)
{
    // The code is ignored: the provider alone decides the demo address and the name made from it.
    return signIn(provider, std::nullopt, std::nullopt, false);
}

QFuture<AuthResult> MockAPIClient::appleSignIn(const QString&, const std::optional<QString>& fullName,
                                               const std::optional<QString>& email)
{
    // A name or address passed in is used; whichever is absent gets the demo value.
    return signIn(AuthProvider::Apple, email, fullName, false);
}

QFuture<AuthResult> MockAPIClient::appleComplete(const QString&)
{
    return signIn(AuthProvider::Apple, std::nullopt, std::nullopt, false);
}

QFuture<AuthResult> MockAPIClient::googleSignIn(const QString&, const QString&, const QString&)
{
    // Reports a new account on each call, unlike appleSignIn() and oauthExchange().
    return signIn(AuthProvider::Google, std::nullopt, std::nullopt, true);
}

QFuture<AuthResult> MockAPIClient::yandexSignIn(const QString&)
{
    return signIn(AuthProvider::Yandex, std::nullopt, std::nullopt, true);
}

QFuture<void> MockAPIClient::forgotPassword(const QString&)
{
    // Throwing inside the answer lets the failure arrive through the future after the pause; the
    // call itself does not throw.
    return afterPause<void>([] { throwFailure(NoServiceError{}); });
}

QFuture<void> MockAPIClient::resendConfirmation()
{
    return afterPause<void>([] {});
}

QFuture<AuthResult> MockAPIClient::refresh(const QString&)
{
    // Makes fresh tokens for the demo address, not the stored one, so the account in this result
    // is not the user's profile; profile() reads that.
    return signIn(AuthProvider::Email, demoEmail(AuthProvider::Email), std::nullopt, false);
}

Me MockAPIClient::profile() const
{
    // The stored profile is the account's only copy: a refresh that dropped its names would undo
    // what the profile editor saved. No link is ever sent from here, so the address counts as
    // confirmed.
    if (const auto stored = UserStore::load()) {
        Me me = demoMe(stored->email, stored->displayName, stored->provider);
        // demoMe() has stamped the current time, which must give way to the stored date.
        me.memberSince = stored->memberSince;
        me.firstName = stored->firstName;
        me.lastName = stored->lastName;
        me.middleName = stored->middleName;
        me.birthDate = stored->birthDate;
        me.phone = stored->phone;
        me.marketingOptIn = stored->marketingOptIn;
        return me;
    }
    return demoMe(demoEmail(AuthProvider::Email), QStringLiteral("Олег Тальмин"), AuthProvider::Email);
}

QFuture<Me> MockAPIClient::me()
{
    // The profile is read when the pause ends, so a change stored during the pause is included.
    return afterPause<Me>([this] { return profile(); });
}

QFuture<Me> MockAPIClient::updateProfile(const ProfilePatch& patch)
{
    // Takes two pauses, one here and one inside me(), so about 0.3 seconds in total. The patch is
    // merged into the copy that me() delivers and returned; nothing is written to UserStore here.
    return afterPause<void>([] {})
        .then(QtFuture::Launch::Sync, [this] { return me(); })
        .unwrap()
        .then(QtFuture::Launch::Sync, [patch](Me me) {
            // Pairs each text field with its change. An unset change leaves the field alone, while
            // one set to an empty string overwrites it, which is how a field is cleared.
            const std::pair<std::optional<QString>*, const std::optional<QString>*> texts[] = {
                {&me.firstName, &patch.firstName},
                {&me.lastName, &patch.lastName},
                {&me.middleName, &patch.middleName},
                {&me.birthDate, &patch.birthDate},
                {&me.phone, &patch.phone}};
            for (const auto& [field, change] : texts) {
                if (*change)
                    *field = *change;
            }
            if (patch.marketingOptIn)
                me.marketingOptIn = patch.marketingOptIn;
            return me;
        });
}

QFuture<std::optional<QString>> MockAPIClient::currentAccessToken()
{
    // A fixed token, the same one refreshAccessToken() gives; it is unrelated to the random tokens
    // in an AuthResult.
    return QtFuture::makeReadyFuture(std::optional<QString>(kDemoAccessToken));
}

QFuture<QString> MockAPIClient::refreshAccessToken()
{
    return QtFuture::makeReadyFuture(kDemoAccessToken);
}

QFuture<QList<GlossaryEntry>> MockAPIClient::glossary()
{
    return afterPause<QList<GlossaryEntry>>([this] { return m_glossary.all(); });
}

QFuture<GlossaryEntry> MockAPIClient::upsertGlossary(const QString& term,
                                                     const std::optional<QString>& variant)
{
    return afterPause<GlossaryEntry>([this, term, variant] { return m_glossary.upsert(term, variant); });
}

QFuture<GlossaryEntry> MockAPIClient::removeVariant(const QString& termId, const QString& variant)
{
    return afterPause<GlossaryEntry>([this, termId, variant] {
        // When the store returns no entry, the caller still gets one that carries the requested
        // id, with its other fields empty.
        return m_glossary.removeVariant(termId, variant).value_or(GlossaryEntry{termId, QString(), {}});
    });
}

QFuture<void> MockAPIClient::deleteGlossary(const QString& id)
{
    return afterPause<void>([this, id] { m_glossary.remove(id); });
}

QFuture<void> MockAPIClient::submitReport(const QString&, const QString&, const QString&, const QString&,
                                          const std::optional<QMap<QString, QString>>&)
{
    return afterPause<void>([] { throwFailure(NoServiceError{}); });
}

QFuture<void> MockAPIClient::sendDeviceInfo()
{
    return QtFuture::makeReadyFuture();
}
