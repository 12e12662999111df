#pragma once

#include "encoders/ControladorGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/DialogosEmision.h"
#include "issuing/ResultadoPeticion.h"
#include "lockdb/EsquemaBD.h"
#include "lockdb/Recordset.h"
#include "tests/support/SitioBD.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

// Dialogs for tests: the prompt answers from a script (1 OK, 2 Cancel, 0 time-out; OK
// when the script is empty) and the issue-kind dialog with a scripted choice.
class DialogosGuionizados final : public DialogosEmision {
 public:
  int InsertaTarjeta(int textoAviso, int numeroTarjeta) override;
  QString TipoEmision(const PeticionTipo& peticion) override;
  bool RespondePersona() const override { return respondePersona; }

  bool respondePersona = true;
  std::deque<int> respuestasAviso;
  // Runs while the prompt is "open", before it answers.
  std::function<void()> alMostrarAviso;
  std::deque<QString> respuestasTipo;
  std::vector<int> tarjetasPedidas;
  std::vector<PeticionTipo> peticionesTipo;
};

// The in-memory image as an encoder that can be told to refuse connections from the n-th
// on, to answer card detections from a script (-1 when it runs out; a detection answered 0
// takes the next UID of its own script, when there is one), and to answer block reads from
// a script: (sector, block) -> spaced hex, or empty for a read that fails.
class ImagenGuionizada final : public ControladorGrabador {
 public:
  explicit ImagenGuionizada(int fallaDesde = 0) : fallaDesde_(fallaDesde) {}
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override { return imagen_.Desconectar(); }
  qint16 DetectaTarjeta() override;
  qint16 LeerBloque(int s, int b, QString& d) override;
  qint16 GrabarBloque(int s, int b, const QString& d, qint16 p) override { return imagen_.GrabarBloque(s, b, d, p); }
  qint16 GrabarRegistro32(const QString& d, int s, int b) override { return imagen_.GrabarRegistro32(d, s, b); }
  qint16 GrabarBloqueChecksum(const QString& d, int s, int b) override {
    return imagen_.GrabarBloqueChecksum(d, s, b);
  }
  qint16 GrabarSector(const QString& d, int s) override { return imagen_.GrabarSector(d, s); }
  qint16 GrabarSectorB(const QString& d, int s) override { return imagen_.GrabarSectorB(d, s); }

  std::deque<qint16> detecciones;
  std::deque<QString> uidsDetectados;
  std::map<std::pair<int, int>, QString> lecturas;

 private:
  ControladorImagen imagen_{true};
  int fallaDesde_;
  int conexiones_ = 0;
};

// Installs a scripted encoder as the driver of an encoder type (type 18, the image with
// rewrite, unless said; the type's capabilities stay its own) and puts the type's own
// driver back when it ends.
class GrabadorGuionizado {
 public:
  explicit GrabadorGuionizado(int fallaDesde = 0, ModeloGrabador tipo = ModeloGrabador::ImagenReescrita);
  ~GrabadorGuionizado();
  ImagenGuionizada& operator*() { return *grabador_; }
  ImagenGuionizada* operator->() { return grabador_.get(); }

 private:
  std::shared_ptr<ImagenGuionizada> grabador_;
  ModeloGrabador tipo_;
};

// The demo site on one engine, loaded as an application initialisation leaves it (site
// settings, keys, card layout), with the clock at 10/05/2024 15:30 and scripted dialogs.
class SitioEmision {
 public:
  explicit SitioEmision(MotorBD motor);
  ~SitioEmision();

  // Loads the settings again (after a test changed the settings row).
  void Recarga();
  // The encoder type of the settings file (which wins over the settings row), reloaded.
  void FijaTipoGrabador(int tipo);
  void Ejecuta(const QString& sql, const QVariantList& parametros = {}) { bd.Ejecuta(sql, parametros); }
  Recordset Consulta(const QString& sql, const QVariantList& parametros = {});
  QVariant Valor(const QString& sql, const QVariantList& parametros = {});

  SitioBD bd;
  DialogosGuionizados dialogos;
};

// A guest-card request with the fields a KR gives by default.
struct PeticionHuesped {
  QVariant RoomNo = QStringLiteral("101");
  QString DateIn = QStringLiteral("20240510"), TimeIn = QStringLiteral("1400");
  QString DateOut = QStringLiteral("20240512"), TimeOut = QStringLiteral("1200");
  QVariant RoomNo2 = 0, RoomNo3 = 0;
  QString SafeBox = QStringLiteral("0"), CommonDoors = QStringLiteral("110000");
  qint16 CardQty = 1, ReaderNo = 1;
  QString Track2, SeqMode = QStringLiteral("N"), ShowMessage = QStringLiteral("1"), UserHost;
  QString UIDCard, StringToWrite;
  ResultadoPeticion resultado;  // of the last Emite()

  // Through a fresh card-issuing object, as the API class calls it.
  qint16 Emite();
  // Through the API class.
  qint16 EmiteAPI();
};

// Compares a card image, line by line, with the one worked out by hand in
// tests/issuing/imagenes/<fichero>.txt; with HAB_REGENERA_IMAGENES=1 it rewrites the file
// instead (only on purpose, and every changed block checked by hand afterwards).
void ComparaConImagenGuardada(const QString& fichero, const QString& real);

// A serialised card image, XOR undone: absolute block number -> 16 bytes as spaced hex.
std::map<int, QString> BloquesImagen(const QString& serializada);

// Guest cards written by a driver on a simulated device, checked against the in-memory
// image of the same request: each call gives a fresh demo site (SQLite), the last one
// held in sitio_.
class PruebaGrabadorSimulado : public ::testing::Test {
 protected:
  // The request's card as the in-memory image holds it (absolute block -> spaced hex).
  std::map<int, QString> ImagenDe(PeticionHuesped p);
  // A fresh demo site on the encoder type.
  SitioEmision& SitioCon(ModeloGrabador tipo);

  std::unique_ptr<SitioEmision> sitio_;
};

class PruebaEmision : public ::testing::TestWithParam<MotorBD> {
 protected:
  void SetUp() override;
  void TearDown() override { sitio_.reset(); }
  SitioEmision& Sitio() { return *sitio_; }

 private:
  std::unique_ptr<SitioEmision> sitio_;
};
