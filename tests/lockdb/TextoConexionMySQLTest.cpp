/*
 * Checks how the site's MySQL settings become a connection: the text that carries them, the host
 * and port chosen from them, and a real attempt against a local listener. The first two are plain
 * conversions tried with fixed values. The last passes the text to ZR_DB and looks at both ends,
 * the connections the listener counted and the error the client kept.
 */
#include "lockdb/TextoConexionMySQL.h"
#include "lockdb/ZR_DB.h"

#include <QString>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The password holds the separator, the closing brace and a fake Option key. Read back, it must be
// one value, and option must still be 4194323.
TEST(TextoConexionMySQL, ConnectTextKeepsEveryValueInItsKey) {
  const QString texto = TextoConexionMySQL("localhost", "3312", "habitalis", "habitalis", "pa;ss}Option=1");
  EXPECT_TRUE(texto.startsWith("Driver={MySQL ODBC 5.2 Unicode Driver};Server=localhost;Port=3312;Database=habitalis; "
                               "User=habitalis;Password="));
  EXPECT_TRUE(texto.endsWith(";Option=4194323;"));
  const auto claves = LeeTextoConexion(texto);
  EXPECT_EQ(claves.value("password"), "pa;ss}Option=1");
  EXPECT_EQ(claves.value("user"), "habitalis");
  EXPECT_EQ(claves.value("option"), "4194323");
  EXPECT_EQ(LeeTextoConexion(TextoConexionMySQL("h", "1", "d", "u", "plain")).value("password"), "plain");
}

struct CasoDestino {
  const char* nombre;
  const char* servidor;
  const char* puerto;
  const char* host;
  int puertoUsado;  // 0: the client's default, no TCP forced
};

const CasoDestino kDestinos[] = {
    {"LocalhostWithAPortGoesOverTcpToLoopback", "localhost", "3312", "127.0.0.1", 3312},
    {"LocalhostInAnyCase", " LocalHost ", "3312", "127.0.0.1", 3312},
    {"NoServerWithAPortIsThisMachineOverTcp", "", "3307", "127.0.0.1", 3307},
    {"ANamedServerKeepsItsName", "db.example", "3312", "db.example", 3312},
    {"AnAddressStaysAsItIs", "::1", "3312", "::1", 3312},
    {"LocalhostWithoutAPortIsTheClientsDefault", "localhost", "", "localhost", 0},
    {"APortThatIsNoNumberIsNoPort", "localhost", "abc", "localhost", 0},
    {"APortOutOfRangeIsNoPort", "localhost", "70000", "localhost", 0},
};

TEST(TextoConexionMySQL, APortAlwaysMeansTcpToThatPort) {
  for (const CasoDestino& c : kDestinos) {
    SCOPED_TRACE(c.nombre);
    const DestinoMySQL d = DestinoConexionMySQL(c.servidor, c.puerto);
    EXPECT_EQ(d.host, c.host);
    EXPECT_EQ(d.puerto, c.puertoUsado);
    EXPECT_EQ(d.Tcp(), c.puertoUsado != 0);
  }
}

// A loopback TCP listener that counts the connections it gets and closes each at once
// (a client waiting for a server's greeting then fails quickly).
class OyenteTcp final {
 public:
  // The address is zeroed, so bind asks for port 0 and the system picks a free one, which
  // getsockname reads back. If a step fails, puerto_ stays 0 and no thread starts; the test
  // asserts on that port before using it.
  OyenteTcp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo) != 0)
      return;
    puerto_ = ntohs(a.sin_port);
    hilo_ = std::thread([this] {
      while (!fin_) {
        pollfd p{fd_, POLLIN, 0};
        // The wait ends after 50 ms without a client so that fin_ is looked at again; a blocking
        // accept could keep the destructor waiting in join.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        ++conexiones_;
        ::close(c);
      }
    });
  }
  // The thread is joined before the socket is closed, since it polls fd_ until it sees fin_.
  ~OyenteTcp() {
    fin_ = true;
    if (hilo_.joinable()) hilo_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  OyenteTcp(const OyenteTcp&) = delete;
  OyenteTcp& operator=(const OyenteTcp&) = delete;

  quint16 Puerto() const { return puerto_; }
  int Conexiones() const { return conexiones_; }

 private:
  int fd_ = -1;
  quint16 puerto_ = 0;
  // Written by one thread and read by the other, hence atomic, like the counter below.
  std::atomic<bool> fin_{false};
  std::atomic<int> conexiones_{0};
  std::thread hilo_;
};

// The site's server named "localhost" (or not named) with a port: the connection reaches
// that port, and its failure says what was tried.
TEST(TextoConexionMySQL, LocalhostWithAPortReachesAListenerOnThatPort) {
  for (const char* servidor : {"localhost", ""}) {
    SCOPED_TRACE(servidor);
    OyenteTcp oyente;
    ASSERT_NE(oyente.Puerto(), 0);
    const QString puerto = QString::number(oyente.Puerto());
    ZR_DB bd;
    bd.TipoBase("MYSQL");
    EXPECT_FALSE(bd.OpenDatabase(QString(), true, false,
                                 TextoConexionMySQL(servidor, puerto, "habitalis", "habitalis", "secret")));
    // At least one, so a client that tries again does not fail the test.
    EXPECT_GE(oyente.Conexiones(), 1);
    EXPECT_NE(bd.UltimoErrorNumber(), 0);
    EXPECT_TRUE(bd.UltimoErrorDescription().contains("; tried TCP 127.0.0.1:" + puerto))
        << bd.UltimoErrorDescription().toStdString();
    // The error text names the address tried but must not carry the password from the connection
    // text.
    EXPECT_FALSE(bd.UltimoErrorDescription().contains("secret"));
  }
}

}  // namespace
