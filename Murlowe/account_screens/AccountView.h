#pragma once

#include "Murlowe/account_screens/AccountServiceState.h"
#include "Murlowe/base/AuthProvider.h"
#include "Murlowe/ui/AlertOverlay.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>

class AuthSession;
class DictationStore;
class ProfileEditSheet;
class QAbstractButton;

class QVBoxLayout;
struct User;

// The account section: who is signed in (avatar, name, e-mail, provider) with the profile button,
// two figures of the dictation history, sign-out behind a confirmation and the member-since date.
// Everything is read from the session and the history at every change; nothing is shown while
// nobody is signed in.
class AccountView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AuthSession& session;
        DictationStore& store;
        AccountServiceState service = {};
        std::function<QDate()> today = &QDate::currentDate;
    };

    explicit AccountView(Services services, QWidget* parent = nullptr);

    // First name, last name and birth date all present and not blank.
    static bool profileComplete(const User& user);
    static QString providerLabel(AuthProvider provider);
    // "d MMMM yyyy" in the interface language's locale and the system's time zone.
    static QString dateString(const QDateTime& moment);
    // "3 words": the number and its plural form of `baseKey`.
    static QString countText(int count, const QString& baseKey);

    void openProfileEditor();
    void confirmSignOut();
    ProfileEditSheet* profileEditor() const;
    AlertOverlay* signOutAlert() const;

private:
    void rebuild();
    QWidget* buildProfileCard(const User& user, QWidget* parent);
    QWidget* buildUsageCard(QWidget* parent);
    QWidget* buildActionsCard(const User& user, QWidget* parent);

    Services m_services;
    QVBoxLayout* m_column = nullptr;
    QPointer<ProfileEditSheet> m_profileEditor;
    QPointer<AlertOverlay> m_signOutAlert;
};
