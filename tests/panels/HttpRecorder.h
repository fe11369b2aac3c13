/*
 * Records complete HTTP requests and answers them from the event loop of the thread that owns the
 * recorder, so requests are served only while that loop runs. Each connection gathers its bytes in
 * a buffer of its own until the headers and the announced body are there; then the request is
 * stored and either answered or dropped. Tests set the public fields before a request and read the
 * records afterwards.
 */
#pragma once
// A one-thread HTTP server on 127.0.0.1 for the tests: records every request (method, path,
// headers, body) and answers each with a fixed status and body, or drops the connection.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <vector>

namespace pw {

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class HttpRecorder : public QObject {
public:
    // Read when a request is complete, as are reply and drop, so a test can change them between
    // requests.
    int status = 200;
    QByteArray reply = "ok";
    bool drop = false;  // close the connection without an answer
    std::vector<HttpRequest> requests;
    // Counts accepted connections, including those that never send a complete request.
    int connections = 0;

    HttpRecorder() {
        // Port 0 lets the system pick a free port, which port() then reports.
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection()) {
                ++connections;
                // On the heap because a request may arrive in several pieces, long after this
                // handler has returned.
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    // The blank line ending the headers has not arrived yet, so wait for more
                    // data.
                    if (end < 0) return;
                    HttpRequest r;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                    r.method = first.value(0).toStdString();
                    r.path = first.value(1).toStdString();
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        if (colon < 0) continue;
                        // Of two headers with the same name, the later value wins.
                        r.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                            lines[i].mid(colon + 1).trimmed().toStdString();
                    }
                    // Without the header the length is 0, and the lookup leaves an empty entry in
                    // r.headers.
                    const qsizetype length = QByteArray::fromStdString(r.headers["content-length"]).toLongLong();
                    // The 4 is the blank line's length. With end at 60 and a body of 5, 69 bytes
                    // are needed; until then the parsing starts over with each new piece.
                    if (buffer->size() < end + 4 + length) return;
                    r.body = buffer->mid(end + 4, length).toStdString();
                    requests.push_back(r);
                    buffer->clear();
                    if (drop) {
                        // The request is already recorded here, so a test can still see it.
                        socket->abort();
                        return;
                    }
                    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: " +
                                        QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
                    socket->write(answer);
                    // Closes only after the pending answer has been written, whereas abort() would
                    // discard it.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // Tied to the socket's destruction, which also happens when the server is
                // destroyed with connections still open.
                QObject::connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            }
        });
    }
    int port() const { return mServer.serverPort(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

private:
    QTcpServer mServer;
};

// A port on 127.0.0.1 nobody listens on (opened and closed again).
inline int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before closing, since a server that isn't listening reports port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace pw
