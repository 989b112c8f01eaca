// Requests through a real HTTP proxy on loopback (tinyproxy, with basic
// authentication) to small loopback servers, from both users of the HTTP
// layer: the translation client and the transfer component. Names under
// TinyProxy::RemoteDomain stand for hosts elsewhere: only the proxy reaches
// them, so a request that arrives for one went through the proxy.
#include "LoopbackHttpServer.h"
#include "TinyProxy.h"
#include "ServiceExchange.h"
#include "TTransfer.h"
#include "../transfer/TransferTestSupport.h"

#include "../i18n/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <iostream>
#include <memory>

namespace {

bool hasHeader(const std::string& head, const char* name)
{
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(std::string("\r\n") + name + ":") != std::string::npos;
}

bool forwardedByProxy(const LoopbackHttpServer::Request& request) { return hasHeader(request.head(), "via"); }

QString remoteAddress(int port, const char* path)
{
    return QStringLiteral("http://service.%1:%2%3").arg(TinyProxy::RemoteDomain).arg(port).arg(path);
}

// One loopback server for each way of naming this machine; the IPv6 one is
// missing (port 0) where the machine has no IPv6 loopback.
struct LoopbackSites {
    struct Site {
        const char* host;  // as the address names it
        std::unique_ptr<AnsweringHttpServer> server;
    };
    std::vector<Site> sites;

    LoopbackSites()
    {
        const std::pair<const char*, const char*> names[] = {
            {"127.0.0.1", "127.0.0.1"}, {"localhost", "127.0.0.1"}, {"127.0.0.2", "127.0.0.2"}, {"[::1]", "::1"}};
        for (const auto& [host, bound] : names)
            sites.push_back({host, std::make_unique<AnsweringHttpServer>("\"Hola\"", bound)});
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
            client.sendChunk("Hello", "en", "es", proxy);
        } catch (const ServiceError& error) {
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "a failed request was taken for a translation";
        return {};
    }
    QString failureOf(const ProxySettings& proxy) { return failureOf(m_client, proxy); }

    // Proxy variables of the session must not steer these requests.
    ScopedEnvironment m_environment{{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}};
    QTemporaryDir m_folder;
    AnsweringHttpServer m_service{"\"Hola\""};
    TinyProxy m_proxy{m_folder.path(), "linguaro", "s3cret", m_service.port()};
    ServiceClient m_client{remoteAddress(m_service.port(), "/translate")};
};

}  // namespace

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
        EXPECT_THROW(m_client.sendChunk("Hello", "en", "es", proxy), ServiceError) << port;
    }
    EXPECT_TRUE(m_service.requests().empty());
}

TEST_F(ProxyRoute, TurningTheProxyOffGoesDirectEvenWithASessionProxy)
{
    m_client.sendChunk("one", "en", "es", through("linguaro", "s3cret"));
    // a session proxy that would carry the request: the use flag off must not fall back to it,
    // so the remote name, which only the proxy can reach, is not found
    m_environment.set("http_proxy",
                      QStringLiteral("http://linguaro:s3cret@127.0.0.1:%1").arg(m_proxy.port()).toUtf8().constData());
    const QString message = failureOf(ProxySettings{});
    EXPECT_FALSE(message.contains("proxy", Qt::CaseInsensitive)) << message.toStdString();
    ASSERT_EQ(m_service.requests().size(), 1u);
    EXPECT_TRUE(forwardedByProxy(m_service.requests()[0]));
}

// A service on this machine is reached directly through any proxy, so its
// failure must not send the user looking at the proxy.
TEST_F(ProxyRoute, FailureOnThisMachineDoesNotBlameTheProxy)
{
    ServiceClient closed(QStringLiteral("http://127.0.0.1:%1/translate").arg(LoopbackHttpServer::freePort()));
    const QString message = failureOf(closed, through("linguaro", "s3cret"));
    EXPECT_TRUE(message.startsWith("Could not connect to the translation service at 127.0.0.1:"))
        << message.toStdString();
    EXPECT_TRUE(m_service.requests().empty());
}

// The one proxy rule, for both users of the HTTP layer and every way of
// naming the proxy: this machine's own sites are reached directly (the
// built-in service listens there, where a proxy elsewhere cannot reach), a
// host elsewhere through the proxy, which takes the credentials; no server
// ever sees them, neither as the proxy's nor as a login of its own.
TEST(ProxyRule, OneTableForTheTranslationClientAndTheTransferComponent)
{
    static int argc = 1;
    static char name[] = "test_proxy_route";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ScopedEnvironment environment{{"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AnsweringHttpServer remote("\"Hola\"");
    QDir().mkpath(folder.filePath("v4"));
    QDir().mkpath(folder.filePath("v6"));
    TinyProxy proxyV4(folder.filePath("v4"), "linguaro", "s3cret", remote.port());
    TinyProxy proxyV6(folder.filePath("v6"), "linguaro", "s3cret", remote.port(), "::1");
    ASSERT_TRUE(proxyV4.ready()) << proxyV4.log().toStdString();
    const bool haveV6 = proxyV6.ready();
    if (!haveV6)
        std::cout << "no IPv6 loopback on this machine: the IPv6 proxy is not tried\n";
    const QString v4 = QString::number(proxyV4.port());
    const QString v6 = QString::number(proxyV6.port());

    enum class User { Translation, Transfer };
    struct Row {
        const char* what;
        User user;
        bool ipv6;
        ProxySettings settings;   // the translation client's choice
        QString transferProxy;    // the transfer component's Proxy property ...
        QByteArray sessionProxy;  // ... or the session's proxy when that is empty
        const char* noProxy;      // the session's no_proxy
        bool remoteThroughProxy;
    };
    const Row rows[] = {
        {"translation, IPv4 proxy",
         User::Translation,
         false,
         ProxySettings{true, "127.0.0.1", v4, "linguaro", "s3cret"},
         {},
         {},
         nullptr,
         true},
        {"translation, IPv6 proxy without brackets",
         User::Translation,
         true,
         ProxySettings{true, "::1", v6, "linguaro", "s3cret"},
         {},
         {},
         nullptr,
         true},
        {"translation, IPv6 proxy in brackets",
         User::Translation,
         true,
         ProxySettings{true, "[::1]", v6, "linguaro", "s3cret"},
         {},
         {},
         nullptr,
         true},
        {"transfer, named IPv4 proxy", User::Transfer, false, {}, "127.0.0.1:" + v4, {}, nullptr, true},
        {"transfer, named IPv6 proxy", User::Transfer, true, {}, "http://[::1]:" + v6, {}, nullptr, true},
        {"transfer, session proxy", User::Transfer, false, {}, {}, ("http://127.0.0.1:" + v4).toUtf8(), nullptr, true},
        // named in no_proxy: tried directly, where the remote name is not found
        {"transfer, session proxy and no_proxy",
         User::Transfer,
         false,
         {},
         {},
         ("http://127.0.0.1:" + v4).toUtf8(),
         TinyProxy::RemoteDomain,
         false},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.ipv6 && !haveV6)
            continue;
        LoopbackSites loopback;
        const size_t remoteBefore = remote.requests().size();
        unsetenv("http_proxy");
        unsetenv("no_proxy");
        if (!row.sessionProxy.isEmpty())
            environment.set("http_proxy", row.sessionProxy.constData());
        if (row.noProxy)
            environment.set("no_proxy", row.noProxy);

        std::vector<QString> addresses;
        for (size_t i = 0; i < loopback.sites.size(); ++i)
            addresses.push_back(loopback.sites[i].server->port() == 0 ? QString()
                                                                      : QStringLiteral("http://%1:%2/site%3.bin")
                                                                            .arg(loopback.sites[i].host)
                                                                            .arg(loopback.sites[i].server->port())
                                                                            .arg(i));
        addresses.push_back(remoteAddress(remote.port(), "/far.bin"));

        std::vector<bool> arrived;
        if (row.user == User::Translation) {
            for (const QString& address : addresses) {
                if (address.isEmpty()) {
                    arrived.push_back(false);
                    continue;
                }
                ServiceClient client(address);
                client.setTimeouts(10, 10);
                try {
                    arrived.push_back(extractTranslation(client.sendChunk("Hello", "en", "es", row.settings))
                                      == "Hola");
                } catch (const ServiceError& error) {
                    ADD_FAILURE() << address.toStdString() << ": " << error.what();
                    arrived.push_back(false);
                }
            }
        } else {
            TTransfer transfer;
            transfer.Proxy = row.transferProxy;
            transfer.ProxyUserID = "linguaro";
            transfer.ProxyPassword = "s3cret";
            transfer.ShowDialog = false;
            const QString target = folder.filePath(QString::number(&row - rows));
            for (const QString& address : addresses) {
                TTransferItem* item = transfer.Items.Add();
                item->URL = address;
                item->TargetDir = target;
                item->Active = !address.isEmpty();
            }
            EXPECT_TRUE(runToEnd(transfer));
            for (int i = 0; i < transfer.Items.Count(); ++i)
                arrived.push_back(transfer.Items[i].Success);
        }

        for (size_t i = 0; i < loopback.sites.size(); ++i) {
            const auto& site = loopback.sites[i];
            if (site.server->port() == 0)
                continue;
            SCOPED_TRACE(site.host);
            EXPECT_TRUE(arrived[i]);
            ASSERT_EQ(site.server->requests().size(), 1u);
            const std::string head = site.server->requests()[0].head();
            EXPECT_FALSE(forwardedByProxy(site.server->requests()[0])) << head;
            EXPECT_FALSE(hasHeader(head, "proxy-authorization")) << head;
            EXPECT_FALSE(hasHeader(head, "authorization")) << head;
        }
        EXPECT_EQ(arrived.back(), row.remoteThroughProxy);
        if (row.remoteThroughProxy) {
            ASSERT_EQ(remote.requests().size(), remoteBefore + 1);
            const std::string head = remote.requests().back().head();
            EXPECT_TRUE(forwardedByProxy(remote.requests().back())) << head;
            EXPECT_FALSE(hasHeader(head, "authorization")) << head;
        } else {
            EXPECT_EQ(remote.requests().size(), remoteBefore);
        }
    }
}
