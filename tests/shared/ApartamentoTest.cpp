// Module state per apartment: one copy for a program, one per thread once the library has
// switched to it; the message-box sink goes with the state, so a window installed on the
// GUI thread is never used by another thread.

#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/EstadoPrograma.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class CajaConPersona final : public SumideroMensajes {
 public:
  int Muestra(const QString&, int, const QString&) override { return Caja::RespYes; }
  bool RespondePersona() const override { return true; }
};

struct Visto {
  QString usuario;
  bool conPersona = true;
};

Visto DesdeOtroHilo() {
  Visto v;
  std::thread([&] {
    v.usuario = Estado().UsuarioActual;
    v.conPersona = CajasConPersona();
    Estado().UsuarioActual = QStringLiteral("otro hilo");
  }).join();
  return v;
}

TEST(Apartamento, AProgramSharesItsStateWithEveryThread) {
  ASSERT_FALSE(EstadoPorHilo());
  Estado().UsuarioActual = QStringLiteral("programa");
  EXPECT_EQ(DesdeOtroHilo().usuario, QStringLiteral("programa"));
  EXPECT_EQ(Estado().UsuarioActual, QStringLiteral("otro hilo"));
  Estado().UsuarioActual.clear();
}

TEST(Apartamento, PerThreadEachThreadHasItsOwnStateAndMessageSink) {
  Estado().UsuarioActual = QStringLiteral("programa");
  CajaConPersona caja;
  FijaEstadoPorHilo(true);
  Estado().UsuarioActual = QStringLiteral("hilo principal");
  FijaSumideroMensajes(&caja);
  const Visto otro = DesdeOtroHilo();
  EXPECT_TRUE(otro.usuario.isEmpty());
  EXPECT_FALSE(otro.conPersona);
  EXPECT_EQ(Estado().UsuarioActual, QStringLiteral("hilo principal"));
  EXPECT_TRUE(CajasConPersona());
  FijaSumideroMensajes(nullptr);
  FijaEstadoPorHilo(false);
  // The program's own copy was never touched.
  EXPECT_EQ(Estado().UsuarioActual, QStringLiteral("programa"));
  EXPECT_FALSE(CajasConPersona());
  Estado().UsuarioActual.clear();
}

}  // namespace
