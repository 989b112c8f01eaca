// Requests through a real HTTP proxy on loopback (tinyproxy, with basic
// authentication for the translation client) to small loopback servers. Names
// under TinyProxy::RemoteDomain stand for hosts elsewhere: only the proxy
// reaches them, so a request that arrives for one went through the proxy.
#include "LoopbackHttpServer.h"
#include "TinyProxy.h"
#include "ServiceExchange.h"
#include "TTransfer.h"

#include "../i18n/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

bool hasHeader(const std::string& head, const char* name)
{
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(std::string("\r\n") + name + ":") != std::string::npos;
}

bool forwardedByProxy(const LoopbackHttpServer::Request& request) { return hasHeader(request.head, "via"); }

QString remoteAddress(int port, const char* path)
{
    return QStringLiteral("http://service.%1:%2%3").arg(TinyProxy::RemoteDomain).arg(port).arg(path);
}

// One loopback server for each way of naming this machine; the IPv6 one is
// missing (port 0) where the machine has no IPv6 loopback.
struct LoopbackSites {
    struct Site {
        const char* host;  // as the address names it
        std::unique_ptr<LoopbackHttpServer> server;
    };
    std::vector<Site> sites;

    LoopbackSites()
    {
        const std::pair<const char*, const char*> names[] = {
            {"127.0.0.1", "127.0.0.1"}, {"localhost", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"}, {"[::1]", "::1"}};
        for (const auto& [host, bound] : names)
            sites.push_back({host, std::make_unique<LoopbackHttpServer>("\"Hola\"", bound)});
    }
};

class ProxyRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_GT(m_service.port(), 0);
        ASSERT_TRUE(m_proxy.ready()) << "tinyproxy did not start: " << m_proxy.log().toStdString();
        m_client.setTimeouts(10, 10);
    }

    ProxySettings through(const char* user, const char* password) const
    {
        return ProxySettings{true, "127.0.0.1", QString::number(m_proxy.port()), user, password};
    }
    // The message of the error that the request ends with; a success is a test failure.
    static QString failureOf(ServiceClient& client, const ProxySettings& proxy)
    {
        try {
            client.SendChunk("Hello", "en", "es", proxy);
        } catch (const ServiceError& error) {
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "a failed request was taken for a translation";
        return {};
    }
    QString failureOf(const ProxySettings& proxy) { return failureOf(m_client, proxy); }

    // Proxy variables of the session must not steer these requests.
    ScopedEnvironment m_environment{{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                                     "no_proxy", "NO_PROXY"}};
    QTemporaryDir m_folder;
    LoopbackHttpServer m_service{"\"Hola\""};
    TinyProxy m_proxy{m_folder.path(), "linguaro", "s3cret", m_service.port()};
    ServiceClient m_client{remoteAddress(m_service.port(), "/translate")};
};

}  // namespace

TEST_F(ProxyRoute, RightCredentialsCarryTheRequestThroughTheProxy)
{
    const QByteArray reply = m_client.SendChunk("Hello", "EN", "es", through("linguaro", "s3cret"));
    EXPECT_EQ(ExtractTranslation(reply), QString("Hola"));

    const auto requests = m_service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].head.rfind("POST " + remoteAddress(m_service.port(), "/translate").toStdString(), 0), 0u)
        << requests[0].head;
    // the proxy forwarded it, and took its own credentials off the request
    EXPECT_TRUE(forwardedByProxy(requests[0])) << requests[0].head;
    EXPECT_FALSE(hasHeader(requests[0].head, "proxy-authorization"));
    EXPECT_NE(requests[0].body.find("Hello"), std::string::npos);
}

// The user must be able to tell that the proxy, not the service, is at fault.
TEST_F(ProxyRoute, WrongCredentialsFailWithAClearError)
{
    const QString message = failureOf(through("linguaro", "wrong"));
    EXPECT_TRUE(message.contains("proxy", Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(ProxyRoute, ProxyThatIsDownFailsWithAClearError)
{
    ProxySettings proxy = through("linguaro", "s3cret");
    proxy.Port = QString::number(LoopbackHttpServer::freePort());
    const QString message = failureOf(proxy);
    EXPECT_TRUE(message.contains("proxy", Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(ProxyRoute, PortThatIsNoNumberIsAnError)
{
    ProxySettings proxy = through("linguaro", "s3cret");
    for (const char* port : {"31a8", ""}) {
        proxy.Port = port;
        EXPECT_THROW(m_client.SendChunk("Hello", "en", "es", proxy), ServiceError) << port;
    }
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(ProxyRoute, TurningTheProxyOffGoesDirectEvenWithASessionProxy)
{
    m_client.SendChunk("one", "en", "es", through("linguaro", "s3cret"));
    // a session proxy that would carry the request: the use flag off must not fall back to it,
    // so the remote name, which only the proxy can reach, is not found
    m_environment.set("http_proxy",
                      QStringLiteral("http://linguaro:s3cret@127.0.0.1:%1").arg(m_proxy.port()).toUtf8().constData());
    const QString message = failureOf(ProxySettings{});
    EXPECT_FALSE(message.contains("proxy", Qt::CaseInsensitive)) << message.toStdString();
    ASSERT_EQ(m_service.requests().size(), 1u);
    EXPECT_TRUE(forwardedByProxy(m_service.requests()[0]));
}

// The built-in service listens on loopback, which a proxy elsewhere cannot
// reach: every way of naming this machine goes direct while a proxy is in use,
// and a failure there does not blame the proxy.
TEST_F(ProxyRoute, ThisMachineIsReachedDirectlyThroughAnyProxy)
{
    LoopbackSites loopback;
    for (const auto& site : loopback.sites) {
        if (site.server->port() == 0) {
            std::cout << "no " << site.host << " on this machine: not tried\n";
            continue;
        }
        SCOPED_TRACE(site.host);
        ServiceClient client(QStringLiteral("http://%1:%2/translate").arg(site.host).arg(site.server->port()));
        client.setTimeouts(10, 10);
        EXPECT_EQ(ExtractTranslation(client.SendChunk("Hello", "en", "es", through("linguaro", "s3cret"))),
                  QString("Hola"));
        ASSERT_EQ(site.server->requests().size(), 1u);
        EXPECT_FALSE(forwardedByProxy(site.server->requests()[0])) << site.server->requests()[0].head;
    }
    ServiceClient closed(QStringLiteral("http://127.0.0.1:%1/translate").arg(LoopbackHttpServer::freePort()));
    const QString message = failureOf(closed, through("linguaro", "s3cret"));
    EXPECT_TRUE(message.startsWith("Could not connect to the translation service at 127.0.0.1:"))
        << message.toStdString();
    EXPECT_TRUE(m_service.requests().empty());
}

// Downloads take the session's proxy (http_proxy) or the component's own
// Proxy; either way this machine's sites are reached directly, and the
// session's no_proxy still holds for the session's proxy.
TEST(TransferProxyRoute, ThisMachineIsReachedDirectlyThroughAnyProxy)
{
    static int argc = 1;
    static char name[] = "test_proxy_route";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ScopedEnvironment environment{{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    LoopbackHttpServer remote("remote file");
    TinyProxy proxy(folder.path(), nullptr, nullptr, remote.port());
    ASSERT_TRUE(proxy.ready()) << proxy.log().toStdString();
    const QString proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.port());

    enum class Route { Session, Property, SessionWithNoProxy };
    for (const Route route : {Route::Session, Route::Property, Route::SessionWithNoProxy}) {
        SCOPED_TRACE(int(route));
        LoopbackSites loopback;
        const size_t remoteBefore = remote.requests().size();
        TTransfer transfer;
        if (route == Route::Property)
            transfer.Proxy = proxyAddress;
        else
            environment.set("http_proxy", ("http://" + proxyAddress).toUtf8().constData());
        if (route == Route::SessionWithNoProxy)
            environment.set("no_proxy", TinyProxy::RemoteDomain);
        const QString target = folder.filePath(QString::number(int(route)));
        for (size_t i = 0; i < loopback.sites.size(); ++i) {
            const auto& site = loopback.sites[i];
            if (site.server->port() == 0)
                continue;
            TTransferItem* item = transfer.Items.Add();
            item->URL = QStringLiteral("http://%1:%2/site%3.bin").arg(site.host).arg(site.server->port()).arg(i);
            item->TargetDir = target;
        }
        TTransferItem* far = transfer.Items.Add();
        far->URL = remoteAddress(remote.port(), "/far.bin");
        far->TargetDir = target;
        transfer.Execute();

        for (const auto& site : loopback.sites) {
            if (site.server->port() == 0)
                continue;
            SCOPED_TRACE(site.host);
            ASSERT_EQ(site.server->requests().size(), 1u);
            EXPECT_FALSE(forwardedByProxy(site.server->requests()[0])) << site.server->requests()[0].head;
        }
        for (int i = 0; i < transfer.Items.Count() - 1; ++i)
            EXPECT_TRUE(transfer.Items[i].Success) << transfer.Items[i].URL.toStdString();
        if (route == Route::SessionWithNoProxy) {
            // named in no_proxy: tried directly, where the remote name is not found
            EXPECT_FALSE(far->Success);
            EXPECT_EQ(remote.requests().size(), remoteBefore);
        } else {
            EXPECT_TRUE(far->Success);
            ASSERT_EQ(remote.requests().size(), remoteBefore + 1);
            EXPECT_TRUE(forwardedByProxy(remote.requests().back()));
        }
    }
}
