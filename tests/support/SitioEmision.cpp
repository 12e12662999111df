/*
 * Issues guest cards with no person or device: SitioEmision loads the demo site with a fixed clock
 * and scripted dialogs, PeticionHuesped sends a request through the issuing code, and the image it
 * leaves in StringToWrite can be decoded or compared with a saved one. Scripts are queues used up
 * from the front, each with a fallback when empty. Dialogs, clock, drivers and program state are
 * process-wide, so the helpers install theirs on construction and undo it on destruction.
 */
#include "tests/support/SitioEmision.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/EstadoEmision.h"
#include "issuing/OperacionTarjeta.h"
#include "issuing/clsGrabacion.h"
#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ZR_DB.h"
#include "pmslink/api/InicializaAplicacion.h"
#include "pmslink/api/clsPrincipal.h"
#include "shared/CadenaHex.h"
#include "shared/EstadoPrograma.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

int DialogosGuionizados::InsertaTarjeta(int, int numeroTarjeta) {
  tarjetasPedidas.push_back(numeroTarjeta);
  // Runs before the script is read, so it can still add the answer to this very prompt. Flags it
  // sets in Estado are cleared just below.
  if (alMostrarAviso) alMostrarAviso();
  Estado().TiempoAgotado = false;
  Estado().Cancelado = false;
  const int respuesta = respuestasAviso.empty() ? 1 : respuestasAviso.front();
  if (!respuestasAviso.empty()) respuestasAviso.pop_front();
  if (respuesta == 0) Estado().TiempoAgotado = true;
  if (respuesta == 2) Estado().Cancelado = true;
  // Cancel and time-out both return 2; the flags in Estado tell them apart.
  return respuesta == 1 ? 1 : 2;
}

QString DialogosGuionizados::TipoEmision(const PeticionTipo& peticion) {
  peticionesTipo.push_back(peticion);
  if (respuestasTipo.empty()) return QString();
  const QString r = respuestasTipo.front();
  respuestasTipo.pop_front();
  return r;
}

qint16 ImagenGuionizada::Conectar(qint16& opcion) {
  // With fallaDesde_ at 2 the first connection reaches the image and the second and later ones
  // return 7. Zero never fails and does not count.
  return fallaDesde_ && ++conexiones_ >= fallaDesde_ ? 7 : imagen_.Conectar(opcion);
}

qint16 ImagenGuionizada::DetectaTarjeta() {
  if (detecciones.empty()) return -1;
  const qint16 r = detecciones.front();
  detecciones.pop_front();
  // A failed detection takes no UID: with detections -1 and 0, the first UID goes to the second
  // call. With no UID left, UIDTarjeta keeps its value.
  if (r == 0 && !uidsDetectados.empty()) {
    Grabador().UIDTarjeta = uidsDetectados.front();
    uidsDetectados.pop_front();
  }
  return r;
}

qint16 ImagenGuionizada::LeerBloque(int s, int b, QString& d) {
  const auto guion = lecturas.find({s, b});
  // Blocks without a script come from the image, so a test lists just those it wants to differ.
  if (guion == lecturas.end()) return imagen_.LeerBloque(s, b, d);
  d.clear();
  if (guion->second.isEmpty()) return 4;  // the reader's "authentication failed"
  CadenaHex bloque;
  bloque.TipoHexSep(guion->second);
  d = bloque.TipoStr();
  return 0;
}

GrabadorGuionizado::GrabadorGuionizado(int fallaDesde, ModeloGrabador tipo)
    : grabador_(std::make_shared<ImagenGuionizada>(fallaDesde)), tipo_(tipo) {
  // The registry and this object share the encoder, so scripts set through the arrow operator
  // reach the driver in use.
  RegistraControlador(static_cast<int>(tipo_), grabador_);
}

GrabadorGuionizado::~GrabadorGuionizado() {
  // Puts in a newly created driver, not the instance that was registered before.
  RegistraControlador(static_cast<int>(tipo_), TipoGrabadorDe(static_cast<int>(tipo_))->crea());
}

namespace {
void ReiniciaTodo() {
  ReiniciaEstadoPrograma();
  ReiniciaOperacionTarjeta();
  ReiniciaImagen();
}
}  // namespace

SitioEmision::SitioEmision(MotorBD motor) : bd(motor) {
  ReiniciaTodo();
  // Must follow the construction of bd, whose SitioPrueba restores the real clock.
  FijaRelojEn(QDateTime(QDate(2024, 5, 10), QTime(15, 30, 20)));
  FijaDialogosEmision(&dialogos);
  Recarga();
}

SitioEmision::~SitioEmision() {
  // The pointer is taken out before the dialogos member is destroyed.
  FijaDialogosEmision(nullptr);
  RestauraReloj();
  ReiniciaTodo();
}

void SitioEmision::Recarga() { bd.Carga(); }

void SitioEmision::FijaTipoGrabador(int tipo) {
  QString cfg = QString::fromUtf8(bd.sitio.Lee(QStringLiteral("cfg.xml")));
  // Matches an empty value too. If the file has no such element nothing is replaced and the type
  // stays as it was.
  static const QRegularExpression encoder(QStringLiteral("<Encoder1>[^<]*</Encoder1>"));
  cfg.replace(encoder, QStringLiteral("<Encoder1>%1</Encoder1>").arg(tipo));
  bd.sitio.Escribe(QStringLiteral("cfg.xml"), cfg.toUtf8());
  Recarga();
}

Recordset SitioEmision::Consulta(const QString& sql, const QVariantList& parametros) {
  return BaseDatosActual().OpenRecordset_Error(sql, parametros);
}

QVariant SitioEmision::Valor(const QString& sql, const QVariantList& parametros) {
  Recordset filas = Consulta(sql, parametros);
  // No row gives an invalid QVariant; otherwise it is the first column of the first row.
  return filas.Vacio() ? QVariant() : filas.Campo(0);
}

qint16 PeticionHuesped::Emite() {
  InicializaAplicacion();  // as the API class does before every operation
  clsGrabacion grabacion;
  DatosPeticionHuesped p{RoomNo,  DateIn,   TimeIn, DateOut, TimeOut,     RoomNo2,  RoomNo3, SafeBox,      CommonDoors,
                         CardQty, ReaderNo, Track2, SeqMode, ShowMessage, UserHost, UIDCard, StringToWrite};
  resultado = grabacion.TarjetaUsuario(p);
  // Copied back so that a test finds the results in the request itself. A second Emite on the same
  // object starts from these values.
  RoomNo = p.RoomNo, DateIn = p.DateIn, ReaderNo = p.ReaderNo, UIDCard = p.UIDCard, StringToWrite = p.StringToWrite;
  return resultado.estado;
}

qint16 PeticionHuesped::EmiteAPI() {
  const std::unique_ptr<clsPrincipal> api = CreaPrincipal();
  // Leaves resultado as the last Emite set it.
  return api->InterZR2_GuestCard(RoomNo, DateIn, TimeIn, DateOut, TimeOut, RoomNo2, RoomNo3, SafeBox, CommonDoors,
                                 CardQty, ReaderNo, Track2, SeqMode, ShowMessage, UserHost, UIDCard, StringToWrite);
}

void ComparaConImagenGuardada(const QString& fichero, const QString& real) {
  const QString ruta = qEnvironmentVariable("HAB_SOURCE_DIR") + QStringLiteral("/tests/issuing/imagenes/") + fichero +
                       QStringLiteral(".txt");
  QFile f(ruta);
  // Returns after writing, so nothing is compared in this mode.
  if (qEnvironmentVariableIntValue("HAB_REGENERA_IMAGENES") == 1) {
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(real.toLatin1());
    return;
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ruta.toStdString();
  const QStringList esperadas = QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  const QStringList reales = real.split(u'\n', Qt::SkipEmptyParts);
  // Does not stop the test: with different line counts, the lines both have are still compared.
  EXPECT_EQ(reales.size(), esperadas.size()) << ruta.toStdString();
  for (qsizetype i = 0; i < std::min(reales.size(), esperadas.size()); ++i)
    EXPECT_EQ(reales[i].toStdString(), esperadas[i].toStdString()) << ruta.toStdString();
}

std::map<int, QString> BloquesImagen(const QString& serializada) {
  std::map<int, QString> bloques;
  // Taken from the keys loaded now, so the site that issued the card must still be loaded.
  const unsigned char variante = Claves().VarianteClave;
  for (const QString& entrada : serializada.split(u';', Qt::SkipEmptyParts)) {
    const QStringList partes = entrada.split(u',');
    if (partes.size() != 3) throw std::runtime_error("malformed image entry");
    const int sector = partes[0].toInt(), bloque = partes[1].toInt();
    // The first 32 sectors have 4 blocks and the rest 16: sector 5 block 2 is 22, sector 33 block
    // 1 is 128 + 16 + 1 = 145.
    const int absoluto = sector < 32 ? sector * 4 + bloque : 128 + (sector - 32) * 16 + bloque;
    const QString plano = XorCadenaHex(partes[2], variante);
    QString espaciado;
    // Puts a space before each pair but the first: 0A1B becomes 0A 1B.
    for (int i = 0; i < plano.size(); i += 2) espaciado += (i ? QStringLiteral(" ") : QString()) + plano.mid(i, 2);
    bloques[absoluto] = espaciado;
  }
  return bloques;
}

void PruebaEmision::SetUp() {
  if (GetParam() == MotorBD::MariaDB) SALTA_SIN_MARIADB();
  sitio_ = std::make_unique<SitioEmision>(GetParam());
}

// The request comes by value, so the fields Emite changes do not reach the caller's copy.
std::map<int, QString> PruebaGrabadorSimulado::ImagenDe(PeticionHuesped p) {
  sitio_ = std::make_unique<SitioEmision>(MotorBD::SQLite);
  sitio_->FijaTipoGrabador(static_cast<int>(ModeloGrabador::Imagen));
  EXPECT_EQ(p.Emite(), 0);
  const std::map<int, QString> bloques = BloquesImagen(p.StringToWrite);
  // Ended before another site is built. Assigning over a live one would construct the new site
  // first, and the old destructor would then reset the global state under it.
  sitio_.reset();
  return bloques;
}

SitioEmision& PruebaGrabadorSimulado::SitioCon(ModeloGrabador tipo) {
  sitio_ = std::make_unique<SitioEmision>(MotorBD::SQLite);
  // Rewrites the settings file and loads it again, so the site comes back already on this encoder.
  sitio_->FijaTipoGrabador(static_cast<int>(tipo));
  return *sitio_;
}
