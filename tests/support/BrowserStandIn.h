#pragma once

#include "Murlowe/platform/UrlOpener.h"

#include <QList>
#include <QNetworkAccessManager>
#include <functional>

// Stands in for the user's browser during a sign-in: follows the authorisation address and its
// http redirects, and hands the first address on another scheme (the app's callback) to `arrive`.
class BrowserStandIn final : public UrlOpener {
public:
    using Arrival = std::function<void(const QUrl& callback)>;

    explicit BrowserStandIn(Arrival arrive) : m_arrive(std::move(arrive)) {}

    bool open(const QUrl& url) override;

    QList<QUrl> opened() const { return m_opened; }
    void refuse() { m_refuse = true; }

private:
    void follow(const QUrl& url, int hopsLeft);

    Arrival m_arrive;
    QNetworkAccessManager m_network;
    QList<QUrl> m_opened;
    bool m_refuse = false;
};
