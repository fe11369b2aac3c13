/*
 * Sends one GET from the constructor and turns the manager's finished signal into either a stored
 * body or a failure flag. Both outcomes end in downloaded(), so a listener must ask failed()
 * before it relies on downloadedData().
 */
#include "foundation/QTFileDownloader.h"

#include "foundation/Loggin.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QTFileDownloader::QTFileDownloader(QUrl url, QObject* parent) : QObject(parent) {
    connect(&mWebCtrl, &QNetworkAccessManager::finished, this, &QTFileDownloader::fileDownloaded);
    QNetworkRequest request(url);
    // Follows redirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    mWebCtrl.get(request);
}

QTFileDownloader::~QTFileDownloader() {
    // A request still running is aborted with the manager, after this object's data is gone.
    disconnect(&mWebCtrl, nullptr, this, nullptr);
}

QByteArray QTFileDownloader::downloadedData() const { return mDownloadedData; }

bool QTFileDownloader::failed() const { return mFailed; }

void QTFileDownloader::fileDownloaded(QNetworkReply* reply) {
    // The reply is deleted later from the event loop, so it stays readable for the rest of this
    // slot.
    reply->deleteLater();
    if (mFinished) return;
    mFinished = true;

    // Without an HTTP answer the attribute is an invalid variant and toInt() gives 0, so the
    // network error alone decides.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        Loggin::instance()(LogLevel::Warn, "Download of %s failed: %s (status %i)\n",
                           reply->url().toString().toUtf8().constData(),
                           reply->errorString().toUtf8().constData(), status);
        mDownloadedData.clear();
        mFailed = true;
    } else {
        mDownloadedData = reply->readAll();
    }
    emit downloaded();
}
