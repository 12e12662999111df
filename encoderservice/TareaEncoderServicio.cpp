/*
 * Turns the operation code in slot 8 of CamposTarjeta into a named service task, sends it over a
 * QuiltaConexion and leaves the outcome in state shared with the card-issuing core. The task text
 * must have been built into TextoTareaQuilta beforehand; the reply goes to RespuestaQuilta and its
 * error text to the program state. Results that the service delivers as files are picked up
 * separately by LeeFicheroResultado_. InstalaServicioEncoder makes all this reachable by
 * registering an adapter with the core.
 */
#include "encoderservice/TareaEncoderServicio.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/Tapwell.h"
#include "encoderservice/ArrancaServicioQuilta.h"
#include "encoderservice/LecturaServicio.h"
#include "encoderservice/QuiltaConexion.h"
#include "encoderservice/TareaQuilta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/EsperaTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/LogOperacion.h"
#include "shared/Apartamento.h"
#include "shared/CadenaHex.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Per apartment, like the message boxes: windows only on the thread that may show them.
VentanaQuilta*& Ventana() {
  // Declared but never defined: the type serves only as a template argument that marks this slot.
  struct MarcaVentana;
  return DeApartamento<VentanaQuilta*, MarcaVentana>();
}
constexpr int kFicheroNoEncontrado = 53;  // "File not found"

// A visibility slot: "True"/"False" or a number (0 false); anything else is a type mismatch.
bool Verdad(const QString& texto) {
  // " 1 " and "true" give true and "0" gives false. An empty text is no number and throws, which
  // is why NombraTareaServicio fills some blank slots before calling this.
  const QString t = texto.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1'").arg(texto),
                         QStringLiteral("TareaEncoderServicio"));
  return d != 0;
}

// Tasks that must find a card on the encoder before they are sent. LEE_TARJETA is not among them,
// so it is sent without calling EsperaTarjeta.
const char* const kEsperanTarjeta[] = {"MAESTRA", "HUESPED", "INSTALACION", "RESET", "RESET_VIEJA",
                                       "INICIALIZADORA", "HORARIA", "SECUENCIAS_CARD", "TARJETAS_CALIBRAR",
                                       "SEGURIDAD_MASTER", "SEGURIDAD_HUESPED"};

// Counts separators, not words: "1 2 3" gives 3, but an empty slot gives 1 and a doubled space
// adds one.
int Elementos(const QString& slot) { return static_cast<int>(slot.count(u' ')) + 1; }

// Adapter from the core's interface to the free functions with a trailing underscore; it holds no
// state, so one instance can serve all calls.
class ServicioQuilta final : public ServicioEncoder {
 public:
  void GeneraTareaQuilta() override { GeneraTareaQuilta_(); }
  bool TareaEncoderServicio(qint16 n) override { return TareaEncoderServicio_(n); }
  QString LeeFicheroResultado() override { return LeeFicheroResultado_(); }
  void LeeTarjetaServicio(clsGrabacion::LecturaServicio& lectura) override { LeeTarjetaServicio_(lectura); }
};

}  // namespace

// Only the pointer is kept and nothing here deletes it, so the window must outlive its use; a null
// pointer goes back to running unseen.
void FijaVentanaQuilta(VentanaQuilta* ventana) { Ventana() = ventana; }

void MuestraQuilta(QuiltaConexion& conexion) {
  // With a window installed, Ejecuta is not called here: Muestra has to run the exchange and
  // return after it has ended, because the caller reads the result straight away.
  if (Ventana())
    Ventana()->Muestra(conexion);
  else
    conexion.Ejecuta();
}

TareaServicio NombraTareaServicio() {
  // A reference to the shared slots, so the defaults written below stay visible to whoever reads
  // the slots later.
  ArrayCamposTarjeta& c = CamposTarjeta;
  const QString codigo = c[8];
  TareaServicio t;
  t.texto = TextoTareaQuilta();
  auto es = [&](std::initializer_list<const char*> v) {
    for (const char* x : v)
      if (codigo == QLatin1String(x)) return true;
    return false;
  };
  // Matches by prefix, so "01" and "01_EMAIL" both become the guest task.
  if (codigo.left(2) == u"01") {
    t.nombre = QStringLiteral("HUESPED");
  } else if (es({"4", "3"})) {
    t.nombre = QStringLiteral("MAESTRA");
    t.visible = Verdad(c[27]);
  } else if (es({"22"})) {
    t.nombre = QStringLiteral("INSTALACION");
  } else if (es({"I"})) {
    bool ok = false;
    // "1" and "1.0" give RESET and other numbers RESET_VIEJA. The text "True" is accepted by
    // Verdad but is not the number 1, so it also gives RESET_VIEJA.
    const double uno = c[1].trimmed().toDouble(&ok);
    if (!ok) Verdad(c[1]);  // raises the type mismatch
    t.nombre = ok && uno == 1 ? QStringLiteral("RESET") : QStringLiteral("RESET_VIEJA");
    t.visible = Verdad(c[7]);
  } else if (es({"60", "24"})) {
    t.nombre = QStringLiteral("INICIALIZADORA");
    if (c[3].isEmpty()) c[3] = QStringLiteral("True");
    t.visible = Verdad(c[3]);
  } else if (es({"8"})) {
    t.nombre = QStringLiteral("HORARIA");
    if (c[22].isEmpty()) c[22] = QStringLiteral("True");
    t.visible = Verdad(c[22]);
  } else if (es({"SECUENCIAS_CARD", "TARJETAS_CALIBRAR", "CONSULTAR_HORA", "CONSULTAR_BATERIAS", "QUILTA_VERSION",
                 "CALIBRAR_CONF", "LEE_TARJETA", "GRABA_EMPRESA", "INTEGRIDAD_CORE", "MODIF_GRAB"})) {
    t.nombre = codigo;
  } else if (es({"6"})) {
    t.nombre = QStringLiteral("SEGURIDAD_MASTER");
  } else if (es({"12"})) {
    t.nombre = QStringLiteral("SEGURIDAD_HUESPED");
  } else if (es({"7"})) {
    t.nombre = QStringLiteral("AUDITORIA");
  } else if (es({"abrir.xml"})) {
    t.nombre = QStringLiteral("APERTURA");
    // This task sends what currently stands in the reply slot, not the built task text; the slot
    // is overwritten with the new reply afterwards.
    t.texto = RespuestaQuilta();
  } else if (codigo.contains(QLatin1String("NUEVO_GRAB"))) {
    t.nombre = codigo;
  } else if (es({"CREAFICH_VALIDACION"})) {
    t.nombre = codigo;
    t.visible = false;
  } else {
    // An unknown code would send the previous reply back to the service as a task.
    t.nombre.clear();
    t.texto.clear();
  }
  for (const char* n : kEsperanTarjeta)
    if (t.nombre == QLatin1String(n)) t.esperaTarjeta = true;
  return t;
}

bool TareaEncoderServicio_(qint16 numeroTarjeta) {
  EstadoPrograma& estado = Estado();
  const TareaServicio t = NombraTareaServicio();
  // Checked before any link is built, since CargarDatos would take an empty name for the
  // connection test.
  if (t.nombre.isEmpty()) {
    estado.TextoResultadoOperacion = QStringLiteral("Unknown card code for the encoder service: ") + CamposTarjeta[8];
    AnotaPorqueTarjeta(estado.TextoResultadoOperacion);
    GrabaError(QStringLiteral("TareaEncoderServicio"), estado.TextoResultadoOperacion);
    return false;
  }
  QuiltaConexion conexion;
  conexion.CargarDatos(t.nombre, t.texto, QString(), 0, 0, t.visible);

  // With any of these parameters the result goes to a file or a mail, so there is no card to wait
  // for.
  const bool aFichero = ParametrosContienen(QStringLiteral("file:")) ||
                        ParametrosContienen(QStringLiteral(".quilta")) || ParametrosContienen(QStringLiteral("EMAIL"));
  if (!aFichero && t.esperaTarjeta && EsperaTarjeta(numeroTarjeta) != 1) return false;

  MuestraQuilta(conexion);
  const bool resultado = conexion.ResultadoEnvio;
  // Stored on failure too, when it may be empty, so the slot does not keep the reply of an earlier
  // task.
  RespuestaQuilta() = conexion.Respuesta.TipoStr();

  QString texto = TextoErrorQuilta(ObtenerAtributoXML(RespuestaQuilta(), QStringLiteral("error")));
  // Adds a hint to the error text. For a master card it depends on how much the card has to hold:
  // 60 and 31 entries make 91 and get the hint, 60 and 30 make 90 and do not.
  const bool consejo =
      texto.contains(QLatin1String("FC:090")) || texto.contains(QLatin1String("FC:089")) ||
      (t.nombre == u"MAESTRA" && (texto.contains(QLatin1String("CM:002")) || texto.contains(QLatin1String("FC:076"))) &&
       Elementos(CamposTarjeta[20]) + Elementos(CamposTarjeta[23]) > 90);
  if (consejo) texto += QStringLiteral("\r\n\r\n") + TextoIdioma(2287);
  estado.TextoResultadoOperacion = texto;
  if (!resultado && !texto.isEmpty()) AnotaPorqueTarjeta(texto);
  if (resultado) LogOperacionServicio(TextoTareaQuilta());
  return resultado;
}

QString LeeFicheroResultado_() {
  const QString habitacion = CamposTarjeta[19];
  const QString carpeta = Ajustes().CoreOutPath;
  // Room 101 gives "G101.ruk2" for generation 2 and "G101.quilta" otherwise, matching the nomfch
  // that the guest tasks ask for.
  const QString nombre = u'G' + habitacion + (Ajustes().VersionQTL == 2 ? QStringLiteral(".ruk2") : QStringLiteral(".quilta"));
  // All failures raise this same error, which names the file but not the folder.
  auto noEncontrado = [&] {
    return RtError(kFicheroNoEncontrado, QStringLiteral("File not found: ") + nombre,
                   QStringLiteral("LeeFicheroResultado"));
  };
  // The room is a file-name part only: nothing may lead out of the service's folder.
  if (carpeta.isEmpty() || habitacion.isEmpty() || habitacion.contains(u'/') || habitacion.contains(u'\\') ||
      habitacion.contains(QChar(0)) || habitacion.contains(QLatin1String("..")))
    throw noEncontrado();
  const QString ruta = QDir(carpeta).filePath(nombre);
  // Resolves links and "." parts and is empty when the file does not exist. Comparing the resolved
  // parent with the resolved folder also rejects a link inside the folder that points elsewhere.
  const QString canonica = QFileInfo(ruta).canonicalFilePath();
  const QString base = QFileInfo(carpeta).canonicalFilePath();
  if (canonica.isEmpty() || base.isEmpty() || QFileInfo(canonica).dir().canonicalPath() != base) throw noEncontrado();
  QFile f(canonica);
  if (!f.open(QIODevice::ReadOnly)) throw noEncontrado();
  const QByteArray bytes = f.readAll();
  f.close();
  // Removed after reading, and only once closed, because Windows does not delete a file that is
  // held open this way.
  QFile::remove(canonica);
  CadenaHex c;
  c.TabByte(bytes);
  return XorCadenaHex(c.TipoHex(), Claves().VarianteClave);
}

void InstalaServicioEncoder() {
  // Static because only its address is handed over, and that must stay valid until the program
  // ends.
  static ServicioQuilta servicio;
  FijaServicioEncoder(&servicio);
  // The start-up step of the Tapwell encoder starts the program that serves its link.
  FijaArranqueTapwell(ArrancaServicioQuilta);
}
