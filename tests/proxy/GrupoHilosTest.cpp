/*
 * Checks how GrupoHilos limits the requests in flight, per workstation and in all, and how places
 * are freed. A listener that never answers keeps requests pending so they can be counted; a closed
 * port makes them end by themselves.
 */
#include "proxy/CVoraGrb.h"

#include "platform/Espera.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A workstation that takes connections (the system's backlog does) and never answers.
struct PuestoMudo {
  PuestoMudo() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one at bind and getsockname reads it back.
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    ::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
    ::listen(fd, 64);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto = ntohs(dir.sin_port);
  }
  ~PuestoMudo() { ::close(fd); }
  int fd = -1;
  int puerto = 0;
};

GrbRequest Peticion(int puerto, const char* puesto) {
  GrbRequest p;
  p.puertoGrb = puerto;
  // The room in the texts of EnCurso comes from RN101 in this record, as no other field holds it.
  p.registro = "\x02KR|RN101|KC1|WS" + QByteArray(puesto) + "|\x03";
  p.ws = p.elegido = puesto;
  p.kc = "1";
  p.clase = 2;
  return p;
}

using L = GrupoHilos::Lanzamiento;

TEST(GrupoHilos, RequestsInFlightAreBoundedPerWorkstationAndInAll) {
  PuestoMudo mudo;
  GrupoHilos hilos(2, 3);
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "127.0.0.1")), L::Lanzado);
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "127.0.0.1")), L::Lanzado);
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "127.0.0.1")), L::LlenoPuesto);
  // Another name is another workstation, whatever address it has; its case does not count.
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "localhost")), L::Lanzado);
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "LOCALHOST")), L::LlenoTotal);
  EXPECT_EQ(hilos.Activos(), 3);
  EXPECT_EQ(hilos.ActivosEn("127.0.0.1"), 2);
  EXPECT_EQ(hilos.ActivosEn("LocalHost"), 1);
  // Each request in flight as the exit names it when its thread does not end in time.
  QStringList enCurso = hilos.EnCurso();
  // Sorted because the order of the requests is not part of what is checked.
  enCurso.sort();
  EXPECT_EQ(enCurso, (QStringList{QStringLiteral("KC 1, room 101, workstation 127.0.0.1"),
                                  QStringLiteral("KC 1, room 101, workstation 127.0.0.1"),
                                  QStringLiteral("KC 1, room 101, workstation localhost")}));
  EXPECT_TRUE(hilos.Para(3000));
  EXPECT_EQ(hilos.Activos(), 0);
  EXPECT_TRUE(hilos.EnCurso().isEmpty());
  EXPECT_EQ(hilos.ActivosEn("127.0.0.1"), 0);
  // Places are free again, but a stopped group takes no more requests.
  EXPECT_EQ(hilos.Lanza(Peticion(mudo.puerto, "127.0.0.1")), L::SinHilo);
}

TEST(GrupoHilos, ARequestThatEndsGivesItsPlaceBack) {
  int puertoCerrado = 0;
  {
    PuestoMudo efimero;
    // The port outlives its listener, so connections to it are refused.
    puertoCerrado = efimero.puerto;
  }
  GrupoHilos hilos(1, 1);
  EXPECT_EQ(hilos.Lanza(Peticion(puertoCerrado, "127.0.0.1")), L::Lanzado);
  ASSERT_TRUE(EsperaHasta([&] { return hilos.Activos() == 0; }, 5000));
  // With a single place, this launch succeeds only if the first request gave its own back.
  EXPECT_EQ(hilos.Lanza(Peticion(puertoCerrado, "127.0.0.1")), L::Lanzado);
  EXPECT_TRUE(hilos.Para(5000));
}

}  // namespace
