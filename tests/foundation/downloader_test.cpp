// The one-shot HTTP download, against a small server on 127.0.0.1.

#include "foundation/QTFileDownloader.h"
#include "support/Application.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

const bool gIsolated = [] {
    zt::isolateProcessFolders();
    // Only the local server is ever asked; no proxy in between.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    return true;
}();

QCoreApplication& app() { return zt::coreApplication("downloader_test"); }

// Answers each request with the reply registered for its path (404 for others), then closes.
class LocalServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;
    };

    LocalServer() {
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) serve(socket);
        });
        EXPECT_TRUE(mServer.listen(QHostAddress::LocalHost, 0));
    }

    void add(const QByteArray& path, Reply reply) { mReplies[path] = std::move(reply); }
    QUrl url(const char* path) const {
        return QUrl(QString("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
    }
    int requests = 0;
    int closed = 0;  // connections that ended

private:
    void serve(QTcpSocket* socket) {
        auto* request = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            ++closed;
            socket->deleteLater();
        });
        QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n")) return;
            ++requests;
            const QByteArray path = request->split(' ').value(1);
            const auto it = mReplies.find(path);
            const Reply reply = it != mReplies.end() ? it->second : Reply{404, "no such page", {}};
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            out += "Connection: close\r\n" + reply.extraHeaders + "\r\n";
            out += reply.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }

    QTcpServer mServer;
    std::map<QByteArray, Reply> mReplies;
};

// Runs the event loop until every watched downloader has fired, or 10 seconds pass; then until
// the replies they answered for are deleted, so that a second emission would be seen.
struct Downloads : ::testing::Test {
    void SetUp() override { app(); }

    std::map<const QTFileDownloader*, int> fired;

    void watch(QTFileDownloader* downloader) {
        fired[downloader] = 0;
        QObject::connect(downloader, &QTFileDownloader::downloaded, [this, downloader] { ++fired[downloader]; });
    }

    bool waitAll() {
        QElapsedTimer clock;
        clock.start();
        auto allFired = [this] {
            for (const auto& entry : fired)
                if (entry.second == 0) return false;
            return true;
        };
        while (!allFired() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const bool done = allFired();
        runPosted();
        return done;
    }

    // Runs what is posted, and what that posts in turn, and deletes what was given to
    // deleteLater: a downloader deletes its reply that way when it fires, and a deleted reply
    // finishes no more.
    static void runPosted() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(Downloads, ReplyBodyOnlyForSuccess) {
    LocalServer server;
    server.add("/version.xml", {200, "<zonels_version_mac>1.2.1</zonels_version_mac>", {}});
    server.add("/binary", {200, QByteArray("a\0b\0c", 5), {}});
    server.add("/missing", {404, "<html>Not here</html>", {}});
    server.add("/broken", {500, "<html>Server error</html>", {}});
    server.add("/moved", {302, "", "Location: /version.xml\r\n"});

    struct Case {
        const char* path;
        QByteArray expected;
    };
    const Case cases[] = {
        {"/version.xml", "<zonels_version_mac>1.2.1</zonels_version_mac>"},
        {"/binary", QByteArray("a\0b\0c", 5)},
        {"/missing", ""},
        {"/broken", ""},
        {"/moved", "<zonels_version_mac>1.2.1</zonels_version_mac>"},
    };
    QObject owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fired.clear();
        auto* downloader = new QTFileDownloader(server.url(c.path), &owner);
        watch(downloader);
        EXPECT_TRUE(downloader->downloadedData().isEmpty()) << "nothing before the signal";
        ASSERT_TRUE(waitAll());
        EXPECT_EQ(fired[downloader], 1);
        EXPECT_EQ(downloader->downloadedData(), c.expected);
    }
}

TEST_F(Downloads, RefusedConnectionGivesEmptyDataOnce) {
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that was free a moment ago and now refuses
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QObject owner;
    auto* downloader = new QTFileDownloader(QUrl(QString("http://127.0.0.1:%1/x").arg(port)), &owner);
    watch(downloader);
    ASSERT_TRUE(waitAll());
    EXPECT_EQ(fired[downloader], 1);
    EXPECT_TRUE(downloader->downloadedData().isEmpty());
}

TEST_F(Downloads, TwoAtOnceKeepTheirOwnBytes) {
    LocalServer server;
    server.add("/a", {200, "first", {}});
    server.add("/b", {200, "second", {}});
    QObject owner;
    auto* a = new QTFileDownloader(server.url("/a"), &owner);
    auto* b = new QTFileDownloader(server.url("/b"), &owner);
    watch(a);
    watch(b);
    ASSERT_TRUE(waitAll());
    EXPECT_EQ(fired[a], 1);
    EXPECT_EQ(fired[b], 1);
    EXPECT_EQ(a->downloadedData(), "first");
    EXPECT_EQ(b->downloadedData(), "second");
}

TEST_F(Downloads, DeletedWithItsParentWhileRunning) {
    LocalServer server;
    server.add("/slow", {200, "late", {}});
    QPointer<QTFileDownloader> downloader;
    {
        QObject owner;
        downloader = new QTFileDownloader(server.url("/slow"), &owner);
        // The server has the request and has sent its answer when the downloader goes.
        QElapsedTimer clock;
        clock.start();
        while (server.requests == 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(server.requests, 1);
    }
    EXPECT_TRUE(downloader.isNull());
    // The answer arrives for nobody; the server closes its end once it is out.
    QElapsedTimer clock;
    clock.start();
    while (server.closed == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(server.closed, 1);
    runPosted();
}

}  // namespace
