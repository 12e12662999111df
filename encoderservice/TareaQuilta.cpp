/*
 * Turns the current card request into an XML task for the encoder and translates the codes that
 * come back. GeneraTareaQuilta_ makes sure the company codes exist, starts an empty document, and
 * lets the first dispatch row that matches slot 8 run its Spanish or V2 builder on it. Callers
 * then fetch the result with TareaQuilta or TextoTareaQuilta, so generation has to come first.
 * Document, company codes and set-up flag live in one state object per apartment. The rest names
 * error and result codes, reads an attribute out of reply text and builds the device mask used by
 * the V2 builders.
 */
#include "encoderservice/TareaQuilta.h"

#include "encoders/EstadoGrabador.h"
#include "encoderservice/EmpresaQuilta.h"
#include "encoderservice/MarcoTarea.h"
#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgFichero.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"
#include "shared/Xml.h"

#include <QDir>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {
// The company codes, the task document and the set-up flag of the current apartment.
struct EstadoTareaQuilta {
  // Either code being 0 means the company is not set up yet, and makes GeneraTareaQuilta_ run the
  // set-up.
  CodigosEmpresa empresa;
  // Created with the state, so TareaQuilta can be called before the first request and yields an
  // empty document.
  std::unique_ptr<tinyxml2::XMLDocument> tarea = std::make_unique<tinyxml2::XMLDocument>();
  // The company set-up runs the integrity and company tasks itself; those must not start it
  // again.
  bool configurando = false;
};

EstadoTareaQuilta& Modulo() { return DeApartamento<EstadoTareaQuilta>(); }


// Code 0 has an empty text on purpose: Nombra returns nothing for it, so callers see an empty
// string when there is no error. Numbers missing from the table, such as 17 or 62, come out as
// "UNKNOWN ERROR".
const std::map<int, const char*> kErrores = {
    {0, ""},
    {1, "CM_LONGITUD"},
    {2, "CM_NO_DOCXML"},
    {3, "CM_NO_QUILTA"},
    {4, "CM_NO_TAREA"},
    {5, "CM_NO_EMPRESA"},
    {6, "CM_NO_EMPRESAVALIDA"},
    {7, "CM_NO_MODO"},
    {8, "CM_NO_FUNCION"},
    {9, "CM_NO_ACCION"},
    {10, "CM_NO_FIRMA"},
    {11, "CM_FCN_NOCONOCIDA"},
    {12, "CM_NO_CABECERA"},
    {13, "CM_ACC_NOCONOCIDA"},
    {14, "CM_NO_CAMPOS"},
    {15, "CM_NO_CABDETCUE"},
    {16, "CM_MUCHOS_DATOS"},
    {20, "FC_NO_PUT"},
    {21, "FC_NO_SET"},
    {22, "FC_NO_GET"},
    {23, "FC_NO_LIST"},
    {24, "FC_NO_TREE"},
    {25, "CM_NO_PROCESADO"},
    {26, "FC_NO_PUTHAR"},
    {27, "FC_NO_PUTCER"},
    {28, "FC_NO_PUTDSP"},
    {29, "FC_NO_CREATE0"},
    {30, "FC_NO_CREATE1"},
    {31, "FC_NO_CREATE2"},
    {32, "FC_NO_CREATE3"},
    {33, "FC_NO_CREATE4"},
    {34, "FC_NO_GETIP"},
    {35, "FC_NO_GETPORT"},
    {36, "FC_NO_GETSECTORMIFARE"},
    {37, "FC_NO_GETMIFAREA"},
    {38, "FC_NO_GETMIFAREAW"},
    {39, "FC_NO_GETMIFAREB"},
    {40, "FC_NO_GETMIFAREBW"},
    {41, "FC_NO_GETMODEL"},
    {42, "FC_NO_GETMODEENC"},
    {43, "FC_NO_GETSTS"},
    {44, "FC_NO_GETCODEMP1"},
    {45, "FC_NO_GETCODEMP2"},
    {46, "FC_NO_GETPASSWDA"},
    {47, "FC_NO_GETPASSWDB"},
    {48, "FC_NO_GETPASSWDC"},
    {49, "FC_NO_GETNFCB"},
    {50, "FC_NO_ENCODER"},
    {51, "FC_NO_PROTOCOL"},
    {52, "FC_NO_DATA"},
    {53, "FC_NO_FUNCTION"},
    {54, "FC_NO_ACTION"},
    {55, "FC_NO_REGISTRY"},
    {56, "FC_NO_OK"},
    {57, "FC_NO_MODEL"},
    {58, "FC_NO_MODEGRB"},
    {59, "FC_NO_GETMIFAREI"},
    {60, "FC_NO_GETMIFAREIW"},
    {61, "FC_NO_INTEGRITY"},
    {70, "FC_OK_RECONNECT"},
    {71, "FC_ER_CONNECTION"},
    {72, "FC_ER_NONFC"},
    {73, "FC_ER_NOVERSION"},
    {74, "FC_ER_NOCARD"},
    {75, "FC_ER_RECORDING"},
    {76, "FC_ER_BINARY, FILE TOO BIG"},
    {77, "FC_ER_NOPROTOCOL"},
    {78, "FC_ER_COMREJECTED"},
    {79, "FC_ER_NOCOMMAND"},
    {80, "FC_ER_MAXDATA"},
    {81, "FC_ER_NOBINDATA"},
    {82, "FC_ER_NODATA"},
    {83, "FC_ER_NODATAORD"},
    {84, "FC_ER_NODATASEN"},
    {85, "FC_ER_NODATAREC"},
    {86, "FC_ER_NOEXECUTE"},
    {87, "FC_ER_NODATAOK"},
    {88, "FC_ER_EXISTFILE"},
    {89, "FC_ER_OVERFLOW1K"},
    {90, "FC_ER_OVERFLOW4K"},
    {91, "FC_ER_NOREADING"},
    {92, "FC_ER_NOWRITING"},
    {255, "FC_ER_NOPROCESS"},
};

// A separate numbering from kErrores: 74 is "FC_ER_NOCARD" there and "Set date and time" here.
// Code 0 has a text in this table, so it is reported and not swallowed.
const std::map<int, const char*> kResultados = {
    {0, "No result"},
    {1, "Correct"},
    {2, "Action opening"},
    {3, "Correct, privacy respected"},
    {4, "Correct, privacy/property ignored"},
    {5, "Manual or interior opening"},
    {6, "Action permanent opening (open and left open)"},
    {7, "Action closed (closes)"},
    {8, "Closed and posesion (possession)"},
    {9, "Open and released (possession is released)"},
    {10, "Open, released, ignoring possession (release is possessed)"},
    {11, "Open with emergency key"},
    {12, "Handle opening action"},
    {30, "Cons_cabqry"},
    {31, "Cons_detqry"},
    {32, "Cons_detall"},
    {33, "Cons_memqry"},
    {34, "Cons_autprc"},
    {35, "Cons_autall"},
    {40, "Regar reghar modified"},
    {41, "Record updated regmta sequence"},
    {42, "Simplex mode enabled, frame assignment"},
    {43, "Simplex mode disabled"},
    {44, "Backup Mode Enabled, Frame Assignment"},
    {45, "Backup mode disabled"},
    {46, "Simplex mode enabled, frame erasing"},
    {47, "Backup mode on, erase frames"},
    {48, "Plot assigned in regext (simplex)"},
    {49, "Plot assigned in regbck (backup)"},
    {50, "Plot deleted in regext (simplex)"},
    {51, "Deleted raster in regbck (backup)"},
    {60, "Activating Privacy Using Hardware Button"},
    {61, "Disabling Privacy Using Hardware Button"},
    {70, "Registry Header Modification"},
    {71, "Registry Detail Modification"},
    {72, "Clearing log detail"},
    {73, "Insertion of record detail"},
    {74, "Set date and time"},
    {80, "Structure created"},
    {81, "Activated Region Change"},
    {82, "Active Region Query"},
    {83, "Change of owner in installation region"},
    {98, "Taken property (possession)"},
    {99, "Presence control by user"},
    {100, "Presence control by device"},
    {101, "Card canceled by regdlt"},
    {102, "Device version is not correct"},
    {103, "Device with deficiencies"},
    {104, "The plot version is not correct"},
    {105, "Too many retries on the device"},
    {106, "Too many retries on the card"},
    {107, "No registration regar"},
    {108, "No registration regbas"},
    {109, "No regdsp record"},
    {110, "Invalid work region"},
    {111, "The plot is not for this device"},
    {112, "The reading channel out of range"},
    {113, "Read channel is not supported"},
    {114, "The security level of the frame is not valid"},
    {115, "Frame security is not supported"},
    {116, "No valid keys"},
    {117, "The card is unsigned"},
    {118, "Invalid frame signature"},
    {119, "Plot with deficiencies"},
    {120, "Frame date not yet valid"},
    {121, "Frame date has expired"},
    {122, "The sequence is locked"},
    {123, "The sequence is blocked in the frame"},
    {124, "The sequence is expired"},
    {125, "The operation of the frame is not valid"},
    {126, "Incoherent plot"},
    {127, "Invalid user type"},
    {128, "Access denied for privacy"},
    {129, "Outside dates for external registration"},
    {130, "Card code does not match"},
    {131, "Invalid public user type"},
    {132, "Registration of possession in the plot is required"},
    {133, "The frame can not access the device by possession"},
    {134, "No card code to take possession / ownership"},
    {135, "No opportunities for possession"},
    {136, "Unable to backup"},
    {137, "Can not take ownership"},
    {138, "Access Denied for Existing Property"},
    {139, "End of checks without access"},
    {140, "No regext to add frames"},
    {141, "Invalid option in simplex management"},
    {142, "Full Rexext"},
    {143, "Incompatible battery level error and user type"},
    {144, "Full Regbck"},
    {145, "No regbck to add frames"},
    {146, "Invalid option in backup management"},
    {147, "Error in record type for detset"},
    {148, "There is no record for detset"},
    {149, "Error in record type to detdlt"},
    {150, "There is no record for detdlt"},
    {151, "Error in record type for detqry"},
    {152, "There is no record type for detqry"},
    {153, "Plot present in regdlt and deleted"},
    {154, "There is no record regmta"},
};

// VB's Val of the last three characters, rounded: the number at their start, 0 when none.
int CodigoDe(const QString& valor) {
  // Only the tail counts, so "0074" gives 74 and longer prefixes are ignored.
  const QString cola = valor.right(3).trimmed();
  qsizetype i = 0;
  QString numero;
  // A sign is accepted only in front; reading then stops at the first character that is neither a
  // digit nor a point.
  if (i < cola.size() && (cola[i] == u'-' || cola[i] == u'+')) numero += cola[i++];
  while (i < cola.size() && (cola[i].isDigit() || cola[i] == u'.')) numero += cola[i++];
  bool ok = false;
  const double d = numero.toDouble(&ok);
  // nearbyint follows the current rounding mode, by default half to even, so 2.5 becomes 2. A text
  // with no leading number gives 0, which is a valid key in both tables.
  return ok ? static_cast<int>(std::nearbyint(d)) : 0;
}

// Returns the received value followed by its name, for example "0074 FC_ER_NOCARD", so the raw
// code stays visible next to the text.
QString Nombra(const QString& valor, const std::map<int, const char*>& tabla, int maximo) {
  // 9998 lies above both limits in use, so an empty reply is reported as unknown instead of being
  // read as code 0, which would mean no error.
  const int codigo = valor.isEmpty() ? 9998 : CodigoDe(valor);
  const auto it = codigo <= maximo ? tabla.find(codigo) : tabla.end();
  const QString nombre = it == tabla.end() ? QStringLiteral("UNKNOWN ERROR") : QLatin1String(it->second);
  // Reached with an empty name only for error code 0; the value itself is dropped as well.
  if (nombre.isEmpty()) return QString();
  return valor + u' ' + nombre;
}

using Constructor = void (*)();

// Master cards of a large site on the second service generation go in the large-site form.
void Maestra() {
  // A site with 256 elements still gets the normal form; 257 is the first that gets the large one.
  // The V2 dialect never comes through here, as its column names TareaMaestra_V2 directly.
  if (Ajustes().VersionQTL == 1 && Total_Elementos_BD() >= 257)
    TareaMaestraGrande();
  else
    TareaMaestra();
}

void Reset() {
  // Slot 1 selects the kind of reset: 1 is the owner reset, any other number the region reset.
  if (MarcoTarea::NumeroEstricto(CamposTarjeta[1]) == 1)
    TareaResetPropietario();
  else
    TareaResetRegion();
}

// One row of the dispatch: the first whose test holds chooses the builder of the dialect
// (nullptr: no task in that dialect).
struct FilaDespacho {
  // Receives slot 8 exactly as stored, without trimming, so a code with a stray blank matches no
  // equality test.
  std::function<bool(const QString&)> prueba;
  Constructor espanol;
  Constructor ingles;
  // Set on the row for "24" and "60" only; the kind is changed just before the builder runs.
  bool inicializadora = false;  // the card kind becomes Mifare 4K first
};

bool Igual(const QString& codigo, std::initializer_list<const char*> valores) {
  for (const char* v : valores)
    if (codigo == QLatin1String(v)) return true;
  return false;
}

const std::vector<FilaDespacho>& TablaDespacho() {
  // Built once, on first use. Order matters because the first match ends the search, and two rows
  // are wider than an equality: the "01" prefix test and the NUEVO_GRAB substring test. A new code
  // that begins with "01" or contains that word has to go above them. Rows with the same builder
  // in both columns leave any difference between dialects to that builder.
  static const std::vector<FilaDespacho> tabla = {
      {[](const QString& c) { return c.left(2) == u"01"; }, TareaHuesped, TareaHuesped_V2},
      {[](const QString& c) { return Igual(c, {"3", "4"}); }, Maestra, TareaMaestra_V2},
      {[](const QString& c) { return c == u"22"; }, TareaInstalacion, TareaInstalacion_V2},
      {[](const QString& c) { return c == u"I"; }, Reset, TareaReset_V2},
      {[](const QString& c) { return Igual(c, {"24", "60"}); }, TareaInicializadora,
       TareaInicializadora_V2, true},
      {[](const QString& c) { return c == u"8"; }, TareaFechaHora, TareaFechaHora_V2},
      {[](const QString& c) { return c == u"SECUENCIAS_CARD"; }, TareaSecuencias, nullptr},
      {[](const QString& c) { return c == u"6"; }, TareaSeguridadMaster, TareaSeguridadMaster_V2},
      {[](const QString& c) { return c == u"12"; }, TareaSeguridadHuesped, TareaSeguridadHuesped_V2},
      {[](const QString& c) { return c == u"7"; }, TareaAuditoria, TareaAuditoria_V2},
      {[](const QString& c) { return c == u"CONSULTAR_HORA"; }, TareaConsultaHora, nullptr},
      {[](const QString& c) { return c == u"CONSULTAR_BATERIAS"; }, nullptr, TareaConsultaBaterias_V2},
      {[](const QString& c) { return c == u"TARJETAS_CALIBRAR"; }, nullptr, TareaTarjetasCalibrar_V2},
      {[](const QString& c) { return c == u"CALIBRAR_CONF"; }, nullptr, TareaCalibrarConf_V2},
      {[](const QString& c) { return c == u"LEE_TARJETA"; }, TareaLeeTarjeta, TareaLeeTarjeta_V2},
      {[](const QString& c) { return c == u"GRABA_EMPRESA"; }, TareaEmpresa, TareaEmpresa},
      {[](const QString& c) { return c == u"INTEGRIDAD_CORE"; }, TareaIntegridad, TareaIntegridad},
      {[](const QString& c) { return c.contains(QLatin1String("NUEVO_GRAB")); }, TareaNuevoGrabador,
       TareaNuevoGrabador_V2},
      {[](const QString& c) { return c == u"MODIF_GRAB"; }, TareaModifGrabador, TareaModifGrabador_V2},
      {[](const QString& c) { return c == u"CREAFICH_VALIDACION"; }, TareaValidacion, TareaValidacion_V2},
      {[](const QString& c) { return c == u"QUILTA_VERSION"; }, nullptr, TareaVersion_V2},
  };
  return tabla;
}

// Attributes that carry keys, passwords or integrity values: masked in the debug copy.
const std::set<QString>& AtributosSecretos() {
  // Names are stored in lower case because Enmascara lowers each attribute name before looking it
  // up; an entry with capitals would never match.
  static const std::set<QString> nombres = {
      QStringLiteral("mifarea"), QStringLiteral("mifareaw"), QStringLiteral("mifareb"), QStringLiteral("mifarebw"),
      QStringLiteral("nfcb"),    QStringLiteral("passwda"),  QStringLiteral("passwdb"), QStringLiteral("passwdc"),
      QStringLiteral("clave"),   QStringLiteral("key"),      QStringLiteral("refid_integridad"),
      QStringLiteral("keycode"), QStringLiteral("pass"),     QStringLiteral("password"),
      QStringLiteral("networkkey")};
  return nombres;
}

// Walks the siblings in a loop and the children by recursion, so starting from the first top-level
// element covers the whole tree. It overwrites values in place and must therefore be given a copy,
// not the task that will be sent.
void Enmascara(tinyxml2::XMLElement* e, bool integridad) {
  for (; e; e = e->NextSiblingElement()) {
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
      const QString nombre = QString::fromUtf8(a->Name());
      // The integrity task carries the integrity value in its refid.
      const bool secreto = AtributosSecretos().count(nombre.toLower()) ||
                           (integridad && nombre == u"refid");
      // Setting an attribute that exists changes its value in place; the list stays as it is.
      if (secreto && a->Value() && *a->Value()) e->SetAttribute(a->Name(), "***");
    }
    // A leaf passes a null child, which ends the recursion at once.
    Enmascara(e->FirstChildElement(), integridad);
  }
}

// The slot 8 text as a file-name part: letters, digits, "_" and "-" only.
QString NombreSeguro(const QString& codigo) {
  // Separators and dots are dropped, which keeps the file inside the tmp folder: "A/B.1" becomes
  // "AB1". A code with nothing left yields an empty part, and the file is then called salida.xml.
  QString r;
  for (const QChar c : codigo.trimmed())
    if (c.isLetterOrNumber() || c == u'_' || c == u'-') r += c;
  return r;
}

void GuardaCopiaDepuracion(const QString& codigo) {
  // The presence of debug.txt in the program folder is the switch; without it nothing is copied or
  // written.
  if (!ExisteFichero(RutaPrograma(QStringLiteral("debug.txt")))) return;
  const QString carpeta = RutaPrograma(QStringLiteral("tmp"));
  QDir().mkpath(carpeta);
  // A deep copy, because masking the live document would send "***" to the encoder in place of the
  // keys.
  tinyxml2::XMLDocument copia;
  Modulo().tarea->DeepCopy(&copia);
  Enmascara(copia.FirstChildElement(), codigo.trimmed() == u"INTEGRIDAD_CORE");
  XML_GuardaFormateado(copia, carpeta + QStringLiteral("/salida") + NombreSeguro(codigo) + QStringLiteral(".xml"));
}

}  // namespace

// The reference is good only until the next GeneraTareaQuilta_, which destroys this document and
// creates another.
tinyxml2::XMLDocument& TareaQuilta() { return *Modulo().tarea; }

QString TextoTareaQuilta() {
  // With no file given the printer writes to memory, and the second argument selects compact
  // output without line breaks or indentation.
  tinyxml2::XMLPrinter impresora(nullptr, true);
  Modulo().tarea->Print(&impresora);
  return QString::fromUtf8(impresora.CStr());
}

// Returns a reference to the stored codes, so an assignment through it changes what later requests
// of this apartment see.
CodigosEmpresa& Empresa() { return Modulo().empresa; }

// Fills the document from the card-field array and returns nothing. An unknown code, or one
// without a builder in the active dialect, is not an error: it leaves an empty document.
// Exceptions from the set-up or from a builder pass on to the caller.
void GeneraTareaQuilta_() {
  qint16 encoder = -1;
  qint16 puerto = -1;
  Lee_CFG_XML(encoder, puerto);
  // Reset for each request, so the Mifare 4K demand of an earlier initialising card does not carry
  // over to the next one.
  Grabador().TipoTarjetaEsperada = EstadoGrabador::CualquierTarjeta;

  // The company comes first, before this request's document exists: the set-up builds and
  // sends tasks of its own through the card-field array, which is put back afterwards.
  if ((Modulo().empresa.CodEmpresa1 == 0 || Modulo().empresa.CodEmpresa2 == 0) && !Modulo().configurando) {
    // A full copy of the array; the set-up's own tasks overwrite slots, including slot 8, which
    // the dispatch below depends on.
    ArrayCamposTarjeta campos = CamposTarjeta;
    Modulo().configurando = true;
    try {
      Configura_Empresa_Quilta();
    } catch (...) {
      // Flag and fields are restored on failure too. A flag left at true would keep later requests
      // from starting the set-up again.
      Modulo().configurando = false;
      CamposTarjeta = campos;
      throw;
    }
    Modulo().configurando = false;
    CamposTarjeta = campos;
  }

  // Has to come after the set-up, whose own tasks would otherwise leave their content in this
  // request's document.
  Modulo().tarea = std::make_unique<tinyxml2::XMLDocument>();
  // Copied before the builder runs, so the debug file keeps the requested code even if the builder
  // alters the slots.
  const QString codigo = CamposTarjeta[8];
  // Only version 2 selects the V2 column; every other value falls back to the Spanish builders.
  const bool ingles = Ajustes().VersionQTL == 2;
  for (const FilaDespacho& fila : TablaDespacho()) {
    if (!fila.prueba(codigo)) continue;
    // Done before the builder is called, and only for versions 1 and 2; with any other version the
    // card kind stays unrestricted.
    if (fila.inicializadora && (ingles || Ajustes().VersionQTL == 1))
      Grabador().TipoTarjetaEsperada = EstadoGrabador::Mifare4K;
    if (const Constructor c = ingles ? fila.ingles : fila.espanol) {
      // A builder that stops leaves no partial task behind for anyone to send.
      try {
        c();
      } catch (...) {
        // Replacing the document also destroys the old one, so element pointers taken by the
        // failed builder are no longer usable.
        Modulo().tarea = std::make_unique<tinyxml2::XMLDocument>();
        throw;
      }
    }
    // Outside the builder check, so a matching row without a builder still ends the search.
    break;
  }
  // Skipped when a builder throws, since the exception leaves the function first.
  GuardaCopiaDepuracion(codigo);
}

// Searches the plain text without parsing it, so the first match wins whichever element it belongs
// to. Entities such as &amp; are returned as they stand.
QString ObtenerAtributoXML(const QString& xml, const QString& nombre) {
  const qsizetype i = xml.indexOf(nombre + QStringLiteral("=\""), 0, Qt::CaseInsensitive);
  if (i < 0) return QString();
  // Skips the name plus the two characters =" that follow it. For sts in <r sts="74"> the match is
  // at 3, the value starts at 8, its closing quote is at 10, and the result is "74".
  const qsizetype inicio = i + nombre.size() + 2;
  const qsizetype fin = xml.indexOf(u'"', inicio);
  // A missing attribute, an unclosed quote and an empty value all give an empty text, so callers
  // cannot tell them apart.
  if (fin < 0) return QString();
  return xml.mid(inicio, fin - inicio);
}

// The limit equals the highest key of the table. Adding a larger code means raising it here as
// well, or the new entry is reported as unknown.
QString TextoErrorQuilta(const QString& valor) { return Nombra(valor, kErrores, 255); }
QString TextoResultadoQuilta(const QString& valor) { return Nombra(valor, kResultados, 154); }

// Returns one hex byte per eight devices, device 1 in the lowest bit of the first byte, with
// trailing zero bytes removed. TareaMaestra_V2 cuts this text into pieces and relies on that
// order.
QString MascaraDispositivos(const QString& habitaciones, const QString& dispositivos) {
  bool ok = false;
  const int n = Lee_CFG(QStringLiteral("uiddsp_ultimo")).toString().trimmed().toInt(&ok);
  // Without a usable highest device number there is nothing to size the map by, so the mask is
  // empty and no room is looked up.
  if (!ok || n <= 0) return QString();
  QString bits(n, u'0');
  auto marca = [&](const QString& texto) {
    bool numero = false;
    // Device numbers count from 1 and bit positions from 0. Texts that are not numbers, or lie
    // outside 1..n, are passed over and raise no error.
    const int d = texto.trimmed().toInt(&numero);
    if (numero && d >= 1 && d <= n) bits[d - 1] = u'1';
  };
  for (const QString& habitacion : habitaciones.split(u' ', Qt::SkipEmptyParts))
    marca(CampoHabitacion(habitacion, QStringLiteral("uiddsp")).toString());
  for (const QString& d : dispositivos.trimmed().split(u' ', Qt::SkipEmptyParts)) marca(d);
  QString r;
  for (int i = 0; i < n; i += 8) {
    // A short last group needs no padding: reversed, its missing devices are the high digits,
    // which the zero fill supplies. With n = 12 and devices 3 and 12, the groups 00100000 and 0001
    // become 00000100 and 1000, giving "0408".
    QString grupo = bits.mid(i, 8);
    std::reverse(grupo.begin(), grupo.end());
    r += RellenaCerosIzq(BinarioAHex(grupo), 2);
  }
  while (r.endsWith(QLatin1String("00"))) r.chop(2);
  return r;
}
