#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SitioDemo.h"
#include "platform/Espera.h"
#include "pmslink/Principal.h"
#include "pmslink/slForm.h"
#include "shared/FechaHora.h"
#include "tests/pmslink/ApiGuionizada.h"
#include "tests/pmslink/IntervalosPrueba.h"
#include "tests/support/ClientePMS.h"
#include "tests/support/ImprimeQt.h"
#include "tests/support/SitioBD.h"
#include "tests/support/SitioPrueba.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class BandejaGuionizada final : public BandejaPrograma {
 public:
  void RotulaMenu(const QString& s, const QString& c) override { rotulos = {s, c}; }
  void MuestraIcono(const QString& consejo) override { icono = consejo; }
  void QuitaIcono() override { quitado = true; }
  QStringList rotulos;
  QString icono;
  bool quitado = false;
};

class Salida : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaPrincipal();
    FijaFinProceso([this](int codigo) { codigos.push_back(codigo); });
    FijaFormularioPrincipal(&form, &bandeja);
  }
  void TearDown() override {
    ReiniciaPrincipal();
    CierraSitio();
  }
  // A name of its own, so that a copy of the interface program running elsewhere on the
  // machine is not taken for this one already running.
  SitioPrueba sitio{QStringLiteral("Habitalis_IFC_") + QString::number(QCoreApplication::applicationPid())};
  ApiGuionizada api;
  slForm form{IntervalosRapidos()};
  BandejaGuionizada bandeja;
  std::vector<int> codigos;
};

TEST_F(Salida, DiceLEACadaPMSTrasLoYaEncoladoYCierra) {
  ASSERT_TRUE(form.Escucha(0));
  ClientePMS a, b;
  ASSERT_TRUE(a.Conecta(form.Puerto()));
  ASSERT_TRUE(b.Conecta(form.Puerto()));
  ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(0) == 7 && form.NumeroSlots() == 2 &&
                                        form.EstadoSocket(1) == 7; }, 3000));
  a.Envia(QStringLiteral("LS|"));
  ASSERT_TRUE(a.EsperaRegistros(1));  // the rest of the link answers is still queued
  Salir_App(CodigoSalida::Normal);
  EXPECT_EQ(codigos, std::vector<int>{CodigoSalida::Normal});
  EXPECT_FALSE(form.Escuchando());
  ASSERT_TRUE(a.EsperaRegistros(6, 2000));
  EXPECT_TRUE(a.Cuerpos()[5].startsWith(u"LE|DA"));
  ASSERT_TRUE(b.EsperaRegistros(1, 2000));
  EXPECT_TRUE(b.Cuerpos()[0].startsWith(u"LE|DA"));
  EXPECT_TRUE(a.EsperaCierre(2000));
  EXPECT_TRUE(b.EsperaCierre(2000));
  EXPECT_TRUE(bandeja.quitado);
  EXPECT_TRUE(Saliendo());
  Salir_App(CodigoSalida::Normal);  // a second call returns at once
  EXPECT_EQ(codigos.size(), 1u);
}

TEST_F(Salida, UnPMSQueSeVaNoDetieneLaSalida) {
  ASSERT_TRUE(form.Escucha(0));
  auto a = std::make_unique<ClientePMS>();
  ASSERT_TRUE(a->Conecta(form.Puerto()));
  ASSERT_TRUE(EsperaHasta([&] { return form.EstadoSocket(0) == 7; }, 3000));
  for (int i = 0; i < 50; ++i) form.ColasEnvio(0).Push(QStringLiteral("\x02KA|ASOK|\x03"));
  // Tied to the test's own object: a shut-down quicker than the timer leaves it unfired.
  QObject contexto;
  QTimer::singleShot(100, &contexto, [&] { a.reset(); });
  Salir_App(CodigoSalida::Normal);
  EXPECT_EQ(codigos.size(), 1u);
}

// However many slots and however long the queues: every connected PMS gets what was
// queued for it, the answers to the requests it has waiting and then LE, and every slot is
// closed.
TEST_F(Salida, MuchosSlotsYColasLargasUnaSolaDespedida) {
  ASSERT_TRUE(form.Escucha(0));
  std::vector<std::unique_ptr<ClientePMS>> pms;
  for (int i = 0; i < 8; ++i) {
    pms.push_back(std::make_unique<ClientePMS>());
    ASSERT_TRUE(pms.back()->Conecta(form.Puerto()));
  }
  auto conectados = [&] {
    int n = 0;
    for (qint16 i = 0; i < form.NumeroSlots(); ++i) n += form.EstadoSocket(i) == 7;
    return n;
  };
  ASSERT_TRUE(EsperaHasta([&] { return conectados() == 8; }, 3000));
  for (size_t i = 2; i < pms.size(); ++i) pms[i]->Cierra();
  ASSERT_TRUE(EsperaHasta([&] { return conectados() == 2; }, 3000));
  std::vector<qint16> vivos;
  for (qint16 i = 0; i < form.NumeroSlots(); ++i) {
    if (form.EstadoSocket(i) == 7) vivos.push_back(i);
  }
  ASSERT_EQ(vivos.size(), 2u);
  for (int i = 0; i < 30; ++i) form.ColasEnvio(vivos[0]).Push(QStringLiteral("\x02KA|ASOK|\x03"));
  form.ColasRecibidos(vivos[1]).Push(QStringLiteral("KD|KC1|"));
  Salir_App(CodigoSalida::Normal);
  EXPECT_EQ(codigos, std::vector<int>{CodigoSalida::Normal});
  for (qint16 i = 0; i < form.NumeroSlots(); ++i) EXPECT_EQ(form.EstadoSocket(i), 0) << i;
  ASSERT_TRUE(pms[0]->EsperaRegistros(1, 2000));
  ASSERT_TRUE(pms[1]->EsperaRegistros(1, 2000));
  EsperaConEventos(100);
  const QStringList a = pms[0]->Cuerpos(), b = pms[1]->Cuerpos();
  const QStringList& largo = a.size() > b.size() ? a : b;
  const QStringList& corto = a.size() > b.size() ? b : a;
  ASSERT_EQ(largo.size(), 31);
  EXPECT_EQ(largo.first(), QStringLiteral("KA|ASOK|"));
  EXPECT_TRUE(largo.last().startsWith(u"LE|DA"));
  ASSERT_EQ(corto.size(), 2);  // the KD still waiting is answered before the LE
  EXPECT_TRUE(corto[0].startsWith(u"KA|ASOK|CTSuccess|KC1|DA")) << corto[0].toStdString();
  EXPECT_TRUE(corto[1].startsWith(u"LE|DA"));
}

TEST_F(Salida, InicioFallidoNoEscucha) {
  CreaSitioDemo(sitio.Carpeta());
  sitio.Escribe(QStringLiteral("hotel.mdb"), QByteArray(4096, 'Z'));  // not a database
  Main(form, &bandeja);
  EXPECT_EQ(Ajustes().EstadoInicio, 27);
  EXPECT_FALSE(form.Escuchando());
  EXPECT_EQ(codigos, std::vector<int>{CodigoSalida::SinBaseDatos});
}

}  // namespace
