#pragma once
// Fetches the content of one URL with an HTTP GET and announces when it has arrived. One object
// serves one request; it belongs to the parent given at construction.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

class QNetworkReply;

class QTFileDownloader : public QObject {
    Q_OBJECT
public:
    // Starts the GET of url at once.
    QTFileDownloader(QUrl url, QObject* parent);
    ~QTFileDownloader() override;

    // The body of a successful reply; empty before downloaded() and after a failure (a network
    // error or an HTTP status of 400 or more).
    QByteArray downloadedData() const;
    // True once the reply has finished with a network error or an HTTP status of 400 or more.
    bool failed() const;

signals:
    // Emitted once, when the reply has finished and its bytes are stored.
    void downloaded();

private slots:
    void fileDownloaded(QNetworkReply* reply);

private:
    QNetworkAccessManager mWebCtrl;
    QByteArray mDownloadedData;
    bool mFinished = false;
    bool mFailed = false;
};
