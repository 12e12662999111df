#include "lockdb/CfgFichero.h"

#include "lockdb/AjustesSitio.h"
#include "platform/Procesos.h"
#include "shared/AmbitoPeticion.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/CfgXml.h"
#include "shared/CrypDecryp.h"
#include "shared/EscrituraFicheros.h"
#include "shared/FechaHora.h"
#include "shared/Log.h"
#include "shared/RtError.h"
#include "shared/Secretos.h"
#include "shared/Utilidades.h"

#include <QFile>

#include <optional>

namespace {

const QString kOrigen = QStringLiteral("Lee_CFG_XML");
// The coordinating encoder of a site's encoder service: an installation value.
const QString kCoordinadorIP = QStringLiteral("192.168.1.250");

// The settings file as last parsed: its path, its bytes, the document made of them and the
// request that read them. A request reads the file once: a later read in the same request
// (the encoder-service task reads the settings again) takes the same document. A file that
// still holds the same bytes is not parsed again. A run that writes the file forgets the
// bytes, so that the next run reads what reached the disk.
struct CfgXmlLeido {
  QString ruta;
  std::optional<QByteArray> contenido;
  DocumentoXml documento;
  quint64 analisis = 0;
  quint64 peticion = 0;
  bool porDefecto = false;  // the file was not there: the document holds the defaults
};

CfgXmlLeido& Leido() { return DeApartamento<CfgXmlLeido>(); }

DocumentoXml& DocumentoCfgXml(const QString& ruta) {
  CfgXmlLeido& l = Leido();
  const quint64 peticion = PeticionEnCurso();
  if (peticion != 0 && l.peticion == peticion && l.documento && l.contenido && l.ruta == ruta) return l.documento;
  l.peticion = 0;
  QFile fichero(ruta);
  l.porDefecto = !fichero.exists();
  if (l.porDefecto) {
    // A new file of the nine entries, saved (or held with the other changes of a start that
    // may yet fail); the next read parses what reached the disk.
    ++l.analisis;
    l.ruta = ruta;
    l.contenido.reset();
    CfgXml_CreaPorDefecto(l.documento, ruta);
    return l.documento;
  }
  if (!fichero.open(QIODevice::ReadOnly))
    throw RtError(75, ruta + QStringLiteral(": cannot be read (") + fichero.errorString() + u')', kOrigen);
  const QByteArray contenido = fichero.readAll();
  if (!l.documento || !l.contenido || l.ruta != ruta || *l.contenido != contenido) {
    ++l.analisis;
    l.ruta = ruta;
    l.contenido.reset();
    // A file that does not parse is parsed again next time, and fails again; it is left as it is.
    if (!CfgXml_CargarContenido(l.documento, contenido))
      throw RtError(Errores::ObjetoNoFijado, ruta + QStringLiteral(": ") + CfgXml_MotivoFallo(l.documento, contenido),
                    kOrigen);
    if (const QString raiz = CfgXml_MotivoRaiz(l.documento); !raiz.isEmpty())
      throw RtError(Errores::ObjetoNoFijado, ruta + QStringLiteral(": ") + raiz, kOrigen);
    l.contenido = contenido;
  }
  l.peticion = peticion;
  return l.documento;
}

void GuardaCfgXml(DocumentoXml& doc, const QString& ruta) {
  Leido().contenido.reset();
  Leido().peticion = 0;
  CfgXml_Guardar(doc, ruta);
}

qint16 Numero16(const QString& texto) {
  try {
    return static_cast<qint16>(ConversionCfg::Entero(texto, INT16_MIN, INT16_MAX));
  } catch (RtError& e) {
    e.Origen = kOrigen;
    throw;
  }
}

// A number of the file, named with the file and its key when it is none.
qint16 Numero16(DocumentoXml& doc, const QString& ruta, const QString& clave) {
  const QString texto = CfgXml_Leer(doc, clave);
  try {
    return Numero16(texto);
  } catch (RtError& e) {
    e.Descripcion = ruta + QStringLiteral(": ") + clave + QStringLiteral(" '") + texto +
                    QStringLiteral("' is not a number from -32768 to 32767 (") + e.Descripcion + u')';
    throw;
  }
}

// A card limit that is not a whole number from 1 up leaves the default: the program keeps
// working, and the log says why the setting was not taken.
qint16 LimiteTarjetas(const QString& texto) {
  bool ok = false;
  const int valor = texto.trimmed().toInt(&ok);
  if (ok && valor >= 1 && valor <= INT16_MAX) return static_cast<qint16>(valor);
  const RtError e(Errores::LlamadaNoValida, QStringLiteral("MaxTarjetasKR is not a card count from 1 to 32767: '") +
                                                texto + QStringLiteral("'; the default is taken"));
  GrabaLog(kOrigen, QStringLiteral("MaxTarjetasKR = ") + QString::number(MaxTarjetasKRPorDefecto), &e);
  return MaxTarjetasKRPorDefecto;
}

// The two-digit-year window: a setting that names none leaves the default, as the card limit
// does.
VentanaAnios Ventana(const QString& texto) {
  if (const auto v = VentanaDeTexto(texto)) return *v;
  const RtError e(Errores::LlamadaNoValida,
                  QStringLiteral("MaxAnioDosCifras is neither +0 to +99 years ahead nor a year from 1000 to 9999: '") +
                      texto + QStringLiteral("'; the default is taken"));
  GrabaLog(kOrigen, QStringLiteral("MaxAnioDosCifras = ") + TextoVentana(VentanaAnios{}), &e);
  return VentanaAnios{};
}

// One record of cfg.txt in free format: values separated by commas, a text may be quoted.
QStringList CamposRegistro(const QString& linea) {
  QStringList campos;
  QString actual;
  bool comillas = false;
  for (const QChar c : linea) {
    if (c == u'"') {
      comillas = !comillas;
    } else if (c == u',' && !comillas) {
      campos << actual.trimmed();
      actual.clear();
    } else {
      actual += c;
    }
  }
  campos << actual.trimmed();
  return campos;
}

void ImportaCfgTxt(DocumentoXml& doc, const QString& rutaXml) {
  const QString txt = RutaPrograma(QStringLiteral("cfg.txt"));
  QFile f(txt);
  if (!f.open(QIODevice::ReadOnly)) throw RtError(75, QStringLiteral("Path/File access error: ") + txt, kOrigen);
  const QStringList campos = CamposRegistro(QString::fromLocal8Bit(f.readLine()).trimmed());
  f.close();
  if (campos.size() < 3) throw RtError(62, QStringLiteral("Input past end of file: ") + txt, kOrigen);
  const QString carpeta = CarpetaDeDBpath(campos.at(0));
  const qint16 puerto = Numero16(campos.at(1));
  const qint16 encoder = Numero16(campos.at(2));
  CfgXml_Escribir(doc, QStringLiteral("DBpath"), carpeta);
  CfgXml_Escribir(doc, QStringLiteral("Encoder1"), encoder);
  CfgXml_Escribir(doc, QStringLiteral("EncoderPort1"), puerto);
  GuardaCfgXml(doc, rutaXml);
  const QString kkk = RutaPrograma(QStringLiteral("cfg.kkk"));
  CambiaFichero({txt, kkk}, ClaseCambio::Otro, [txt, kkk] {
    if (QFile::exists(kkk) && !QFile::remove(kkk)) throw RtError(75, QStringLiteral("Path/File access error: ") + kkk, kOrigen);
    if (!QFile::rename(txt, kkk)) throw RtError(75, QStringLiteral("Path/File access error: ") + txt, kOrigen);
  });
}

// Writes a group of keys with their defaults when its first key is missing.
void GrupoPorDefecto(DocumentoXml& doc, const QString& ruta, std::initializer_list<std::pair<QString, QString>> grupo) {
  if (CfgXml_Existe(doc, grupo.begin()->first)) return;
  for (const auto& [clave, valor] : grupo) CfgXml_Escribir(doc, clave, valor);
  GuardaCfgXml(doc, ruta);
}

// The generation-2 service lives in folders and programs named with "_v2".
QString RutaServicioV2(QString ruta, bool programa) {
  ruta = ruta.toLower();
  for (const QChar sep : {u'\\', u'/'}) {
    const QString carpeta = programa ? QStringLiteral("quiltaencoderservice") : QStringLiteral("quiltacoreservice");
    ruta.replace(sep + carpeta + sep, sep + carpeta + QStringLiteral("_v2") + sep);
  }
  if (programa) ruta.replace(QStringLiteral("quiltaencoderservice.exe"), QStringLiteral("quiltaencoderservice_v2.exe"));
  return ruta;
}

}  // namespace

quint64 VecesAnalizadoCfgXml() { return Leido().analisis; }

bool CfgXmlPorDefecto() { return Leido().porDefecto; }

QString CarpetaDeDBpath(const QString& dbpath) {
  QString carpeta = dbpath;
  if (carpeta == QLatin1String(".") || carpeta == QLatin1String(".\\") || carpeta == QLatin1String("./"))
    carpeta = CarpetaPrograma();
  carpeta.replace(u'\\', u'/');
  if (!carpeta.endsWith(u'/')) carpeta += u'/';
  return carpeta;
}

void Lee_CFG_XML(qint16& Encoder1, qint16& EncoderPort1) {
  Encoder1 = -1;
  EncoderPort1 = -1;
  const QString ruta = RutaPrograma(QStringLiteral("cfg.xml"));
  DocumentoXml& doc = DocumentoCfgXml(ruta);
  if (ExisteFichero(RutaPrograma(QStringLiteral("cfg.txt")))) ImportaCfgTxt(doc, ruta);

  Encoder1 = Numero16(doc, ruta, QStringLiteral("Encoder1"));
  EncoderPort1 = Numero16(doc, ruta, QStringLiteral("EncoderPort1"));

  AjustesSitio& a = Ajustes();
  a.CarpetaBD = CarpetaDeDBpath(CfgXml_Leer(doc, QStringLiteral("DBpath")));
  a.FicheroBD = a.CarpetaBD + QStringLiteral("hotel.mdb");

  FijaModoMySQL(Numero16(doc, ruta, QStringLiteral("DBmode")) == 1);
  a.ServidorMySQL = CfgXml_Leer(doc, QStringLiteral("Server"));
  a.PuertoMySQL = CfgXml_Leer(doc, QStringLiteral("Port"));
  a.BaseMySQL = CfgXml_Leer(doc, QStringLiteral("Database"));
  a.UsuarioMySQL = CfgXml_Leer(doc, QStringLiteral("User"));
  if (CfgXml_Leer(doc, QStringLiteral("Password")).isEmpty()) {
    CfgXml_Escribir(doc, QStringLiteral("Password"), Encriptar(Secreto(QStringLiteral("MySQL_Password"))));
    GuardaCfgXml(doc, ruta);
  }
  a.PasswordMySQL = Desencriptar(CfgXml_Leer(doc, QStringLiteral("Password")));

  const QString host = NombreHost();
  GrupoPorDefecto(doc, ruta,
                  {{QStringLiteral("TapwellEmuPath"),
                    QStringLiteral("/opt/corvane/quiltaencoderservice/quiltaencoderservice.exe")},
                   {QStringLiteral("CoreOutPath"), QStringLiteral("/opt/corvane/quiltacoreservice/files")}});
  a.TapwellEmuPath = CfgXml_Leer(doc, QStringLiteral("TapwellEmuPath"));
  a.CoreOutPath = CfgXml_Leer(doc, QStringLiteral("CoreOutPath"));
  a.BibliotecaACR120 = CfgXml_Leer(doc, QStringLiteral("ACR120Library"));
  a.BibliotecaHFReader = CfgXml_Leer(doc, QStringLiteral("HFReaderLibrary"));
  a.IPACM218 = CfgXml_Leer(doc, QStringLiteral("ACM218IP"));
  a.BibliotecaRC500 = CfgXml_Leer(doc, QStringLiteral("RC500Library"));
  a.PuertoACM218 = CfgXml_Leer(doc, QStringLiteral("ACM218Port")).toInt();
  GrupoPorDefecto(doc, ruta, {{QStringLiteral("CoreGrabNom"), u'T' + host}, {QStringLiteral("CoreP2PNom"), u'P' + host}});
  a.CoreGrabNom = CfgXml_Leer(doc, QStringLiteral("CoreGrabNom"));
  a.CoreP2PNom = CfgXml_Leer(doc, QStringLiteral("CoreP2PNom"));
  GrupoPorDefecto(doc, ruta,
                  {{QStringLiteral("CoreGrabPort"), QStringLiteral("5080")}, {QStringLiteral("CoreP2PPort"), QStringLiteral("5080")}});
  a.CoreGrabPort = CfgXml_Leer(doc, QStringLiteral("CoreGrabPort"));
  a.CoreP2PPort = CfgXml_Leer(doc, QStringLiteral("CoreP2PPort"));
  GrupoPorDefecto(doc, ruta, {{QStringLiteral("CoreGrabIP"), host}, {QStringLiteral("CoreP2PIP"), host}});
  a.CoreGrabIP = CfgXml_Leer(doc, QStringLiteral("CoreGrabIP"));
  a.CoreP2PIP = CfgXml_Leer(doc, QStringLiteral("CoreP2PIP"));
  GrupoPorDefecto(doc, ruta,
                  {{QStringLiteral("CoreCoorNom"), QStringLiteral("GRB004")},
                   {QStringLiteral("CoreCoorIP"), kCoordinadorIP},
                   {QStringLiteral("CoreCoorPort"), QStringLiteral("2101")}});
  a.CoreCoorNom = CfgXml_Leer(doc, QStringLiteral("CoreCoorNom"));
  a.CoreCoorIP = CfgXml_Leer(doc, QStringLiteral("CoreCoorIP"));
  a.CoreCoorPort = CfgXml_Leer(doc, QStringLiteral("CoreCoorPort"));
  if (!CfgXml_Existe(doc, QStringLiteral("CoreGrabPass")))
    GrupoPorDefecto(doc, ruta, {{QStringLiteral("CoreGrabPass"), Secreto(QStringLiteral("CoreGrabPass"))}});
  a.CoreGrabPass = CfgXml_Leer(doc, QStringLiteral("CoreGrabPass"));
  GrupoPorDefecto(doc, ruta, {{QStringLiteral("TeMotorRen"), QStringLiteral("0")}});
  a.TeMotorRen = CfgXml_Leer(doc, QStringLiteral("TeMotorRen"));

  // VersionQTL comes from the settings row, read after this file: this is the value of
  // the previous initialisation. Only the settings change, never the file.
  if (a.VersionQTL == 2) {
    a.TapwellEmuPath = RutaServicioV2(a.TapwellEmuPath, true);
    a.CoreOutPath = RutaServicioV2(a.CoreOutPath, false);
  }

  if (CfgXml_Leer(doc, QStringLiteral("Pwdr")).isEmpty()) {
    CfgXml_Escribir(doc, QStringLiteral("Pwdr"), Encriptar(Secreto(QStringLiteral("MySQL_PasswordRoot"))));
    GuardaCfgXml(doc, ruta);
  }
  a.PasswordRoot = Desencriptar(CfgXml_Leer(doc, QStringLiteral("Pwdr")));
  if (CfgXml_Leer(doc, QStringLiteral("Printer")).isEmpty()) {
    CfgXml_Escribir(doc, QStringLiteral("Printer"), QStringLiteral("(Null)"));
    GuardaCfgXml(doc, ruta);
  }
  GrupoPorDefecto(doc, ruta, {{QStringLiteral("MaxTarjetasKR"), QString::number(MaxTarjetasKRPorDefecto)}});
  a.MaxTarjetasKR = LimiteTarjetas(CfgXml_Leer(doc, QStringLiteral("MaxTarjetasKR")));
  GrupoPorDefecto(doc, ruta, {{QStringLiteral("MaxAnioDosCifras"), TextoVentana(VentanaAnios{})}});
  AjustesFechas().VentanaDosCifras = Ventana(CfgXml_Leer(doc, QStringLiteral("MaxAnioDosCifras")));
}

void AvisaAjustesAbiertos() {
  AvisaSecretoAbierto(RutaPrograma(QStringLiteral("cfg.xml")));
  AvisaSecretoAbierto(RutaSecretos());
}
