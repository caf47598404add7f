#include "fake_timer_source.h"
#include "generated_png.h"
#include "popup_notification_stack/stack_clock.h"
#include "quick_test_setup.h"
#include "ui_kit/network_picture_provider.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQuickTest>

using namespace std::chrono_literals;

// Virtual time for the notification stacks of the view tests.
class FakeClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::popups::StackClock *clock READ clock CONSTANT)
    Q_PROPERTY(int now READ now NOTIFY advanced)

public:
    corvane::popups::StackClock *clock() { return &m_clock; }
    int now() const { return int(m_time.now().count()); }
    Q_INVOKABLE void advance(int ms) {
        m_time.advance(std::chrono::milliseconds(ms));
        Q_EMIT advanced();
    }
    Q_INVOKABLE int activeTimers() const { return m_time.activeTimers(); }

Q_SIGNALS:
    void advanced();

private:
    corvane::testing::FakeTimerSource m_time;
    corvane::popups::StackClock m_clock{m_time, [this] {
                                            return m_time.now();
                                        }};
};

// The system clipboard, which QML cannot read.
class TestClipboard : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString text() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setText(const QString &text) { QGuiApplication::clipboard()->setText(text); }
};

// Pictures over HTTP on 127.0.0.1 for the network picture view. "wide.png" is twice as wide as high,
// green at the sides and red in the middle square, so a crop to the middle shows apart from a
// stretch; "large.png" is the same at 7000 x 3500. "huge.png" is 20000 x 20000, "broken.png" a
// picture cut short, "padded.png" wide.png with zeros after its end, one byte more than a picture may
// take; "moved.png" redirects to wide.png here, "elsewhere.png" to wide.png over plain
// http at 0.0.0.0, which reaches this computer but is no loopback address. Any other path is not found.
class TestPictures : public QObject {
    Q_OBJECT

public:
    // Once the application is there: a server built before it never hears of its connections.
    void listen() {
        if (m_server.isListening())
            return;
        connect(&m_server, &QTcpServer::newConnection, this, &TestPictures::accept);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qWarning("The picture server cannot listen: %s", qPrintable(m_server.errorString()));
    }
    // `name` may carry a query, so that each view fetches its own copy.
    Q_INVOKABLE QString url(const QString &name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(name);
    }

private:
    void accept() {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Answered once the whole head is in: closing over unread bytes would reset the connection.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                if (!head.contains("\r\n\r\n"))
                    return;
                const QByteArray path = head.split(' ').value(1).split('?').value(0);
                QByteArray status = "200 OK";
                QByteArray location;
                QByteArray body;
                if (path == "/wide.png")
                    body = picture(QSize(120, 60));
                else if (path == "/large.png")
                    body = picture(QSize(7000, 3500));
                else if (path == "/huge.png")
                    body = picture(QSize(20000, 20000));
                else if (path == "/padded.png")
                    body = picture(QSize(120, 60))
                               .leftJustified(corvane::ui::NetworkPictureProvider::maxBytes + 1, '\0');
                else if (path == "/broken.png")
                    body = picture(QSize(120, 60)).chopped(40);
                else if (path == "/moved.png")
                    location = "/wide.png";
                else if (path == "/elsewhere.png")
                    location = "http://0.0.0.0:" + QByteArray::number(socket->localPort()) + "/wide.png";
                else
                    status = "404 Not Found";
                if (!location.isEmpty())
                    status = "302 Found\r\nLocation: " + location;
                socket->write("HTTP/1.1 " + status +
                              "\r\nContent-Type: image/png\r\nCache-Control: no-store\r\n" +
                              "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\n\r\n" + body);
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                socket->disconnectFromHost();
            });
        }
    }

    // Made once each: the big ones take a moment.
    static QByteArray picture(QSize size) {
        static QHash<qint64, QByteArray> made;
        const qint64 key = qint64(size.width()) << 32 | size.height();
        auto it = made.find(key);
        if (it == made.end())
            it = made.insert(key, corvane::testing::generatedPng(size));
        return *it;
    }

    QTcpServer m_server;
};

class Setup : public corvane::testing::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine) {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "FakeClock", &m_clock);
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "TestClipboard", &m_clipboard);
        m_pictures.listen();
        qmlRegisterSingletonInstance("Corvane.Testing", 1, 0, "TestPictures", &m_pictures);
    }

private:
    FakeClock m_clock;
    TestClipboard m_clipboard;
    TestPictures m_pictures;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml, Setup)
#include "tst_ui_qml.moc"
