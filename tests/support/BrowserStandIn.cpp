/*
 * Fetches an address with redirects turned off, so each hop's target is looked at before it is
 * requested, and one that is not http(s) goes to `m_arrive` instead.
 */
#include "tests/support/BrowserStandIn.h"

#include <QNetworkReply>

bool BrowserStandIn::open(const QUrl& url)
{
    m_opened.append(url);
    if (m_refuse)
        return false;
    follow(url, 5);
    return true;
}

void BrowserStandIn::follow(const QUrl& url, int hopsLeft)
{
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        m_arrive(url);
        return;
    }
    // From 5, five requests may go out; a sixth http address is dropped without a word.
    if (hopsLeft == 0)
        return;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, hopsLeft] {
        reply->deleteLater();
        const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
        // Location may be relative.
        if (location.isValid())
            follow(reply->url().resolved(location), hopsLeft - 1);
    });
}
