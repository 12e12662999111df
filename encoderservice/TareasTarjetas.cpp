/*
 * Builds the tasks for guest security, installation, lock initialisation, reset, date and time,
 * audit, batteries, calibration, master security and sequences. A builder combines card-field
 * slots, site settings, the company codes and, for some operations, database values, then appends
 * them to the shared document. Several resolve the values that can throw before the first append,
 * so that such an error does not leave half a task behind; keep that order. Plain names write
 * Spanish tags and _V2 names English ones, where a task for storage instead of the encoder usually
 * gets the encoder "db:" and a store element.
 */
#include "encoderservice/MarcoTarea.h"

#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "lockdb/Idiomas.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

using namespace MarcoTarea;

namespace {

const QString& S(int i) { return CamposTarjeta[i]; }
QString L(const char* texto) { return QLatin1String(texto); }
// Read at the moment of the call, so the company set-up must have run by then: a code not yet
// loaded would be written as "0".
QString Emp1() { return QString::number(Empresa().CodEmpresa1); }
QString Emp2() { return QString::number(Empresa().CodEmpresa2); }
// A language text as the service receives it: its UTF-8 bytes, one character a byte.
QString Utf8(const QString& texto) { return texto.isEmpty() ? QString() : TextoAUTF8(texto); }

// The head of the English command family.
void CabezaComando(tinyxml2::XMLElement* raiz) {
  // Shared by the tasks whose function is "command", which carry fixed dates and a fixed mask;
  // what sets them apart is in their store element.
  Elemento(raiz, "head", {{"mskdsp", L("65535")}, {"fchval", L("0001010000")}, {"fchcad", L("9912312359")}});
}

}  // namespace

// ---- Guest security card ----

void TareaSeguridadHuesped() {
  // Cutting to 40 characters before filling up to 40 gives trbck one fixed length: a longer slot 9
  // loses its tail, a shorter one gains zeros. The XML comment below keeps the uncut value.
  const QString trbck = RellenaCerosDer(S(9).left(40), 40);
  Comentario(QStringLiteral("Seguridad huesped: ") + S(9));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("tarjeta")}, {"accion", L("uso")}, {"orden", L("1211")}});
  Elemento(raiz, "cabecera",
           {{"refid", Ajustes().CoreGrabNom}, {"reint", L("00")}, {"tarpos", L("00")}, {"codemp1", Emp1()},
            {"codemp2", Emp2()}, {"codtar", L("65003")}, {"sec", L("1")}, {"codequi", L("65003")}, {"grp", L("1")},
            {"tusr", L("01")}, {"fchval", L("0000000000")}, {"fchcad", L("9999999999")}, {"temotor", L("0")},
            {"temotorren", Ajustes().TeMotorRen}, {"seg", L("01")}, {"shortadd", L("0111")}});
  // The detail has two branches: regeme with one eme for the trbck value, and reguso with one uso
  // per lock listed in slot 21.
  tinyxml2::XMLElement* detalle = Elemento(raiz, "detalle");
  tinyxml2::XMLElement* regeme = Elemento(detalle, "regeme", {{"uiddsp", S(20)}});
  Elemento(regeme, "eme", {{"trbck", trbck}, {"fchini", L("FF0000000000")}, {"fchfin", L("9999999999")},
                           {"regconfig", L("0002")}});
  tinyxml2::XMLElement* reguso =
      Elemento(detalle, "reguso", {{"fcnon", L("0005")}, {"fchini", L("FF0000000000")}, {"fchfin", L("9999999999")}});
  // Splitting an empty text still yields one empty item, so the inner test keeps an empty slot 21
  // from writing a blank uso. "101 102" gives two uso elements, 101 and 102. The numbers must be
  // separated by single spaces, because an empty item between two numbers would count as a lock.
  for (const QString& x : S(21).trimmed().split(u' '))
    if (!S(21).trimmed().isEmpty()) Elemento(reguso, "uso", {{"coddsp", x}, {"codarea", QString()}, {"regconfig", L("0000")}});
}

void TareaSeguridadHuesped_V2() {
  // Same fixed length of 40 as in TareaSeguridadHuesped; the two must stay alike for the same slot
  // 9.
  const QString trbck = RellenaCerosDer(S(9).left(40), 40);
  Comentario(QStringLiteral("Seguridad huesped: ") + S(9));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", Ajustes().CoreGrabNom}, {"mode", L("p")},
                          {"channel", L("01")}, {"function", L("access")}, {"action", L("use")}, {"order", L("1232")}});
  Elemento(raiz, "head", {{"codtar", L("65003")}, {"codequi", L("65003")}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}, {"grp", L("1")},
                          {"tusr", L("02")}, {"fcn", L("5")}, {"regcfg0", L("02")}, {"regcfg1", L("02")},
                          {"temotor", L("0")}, {"temotorren", Ajustes().TeMotorRen}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  // Unlike the Spanish form there is no eme child and no device number: regeme carries the values
  // itself and slot 20 is not used. The single regconfig becomes the pair regcfg0 and regcfg1.
  Elemento(body, "regeme", {{"trbck", trbck}, {"fchini", L("FF0001010000")}, {"fchfin", L("9912312359")},
                            {"regcfg0", L("02")}, {"regcfg1", L("02")}});
  tinyxml2::XMLElement* reguso =
      Elemento(body, "reguso", {{"fcn", L("5")}, {"fchini", L("FF0001010000")}, {"fchfin", L("9912312359")}});
  // Same reading of slot 21 as in the Spanish form, including the test that stops an empty list
  // from producing one blank uso.
  for (const QString& x : S(21).trimmed().split(u' '))
    if (!S(21).trimmed().isEmpty())
      Elemento(reguso, "uso", {{"coddsp", x}, {"codarea", QString()}, {"regcfg0", L("00")}, {"regcfg1", L("00")}});
}

// ---- Installation card ----

namespace {
// Slot 15 is used only when the setting ideinsact exists, is not blank and reads as true;
// otherwise the code is "65004". Booleano is asked last, so it gets neither a null nor a blank
// setting.
QString CodigoInstalacion() {
  const QVariant ide = Lee_CFG(QStringLiteral("ideinsact"));
  const bool activo = !ide.isNull() && !ide.toString().trimmed().isEmpty() && Booleano(ide.toString());
  return activo ? S(15) : L("65004");
}
}  // namespace

void TareaInstalacion() {
  // Resolved before the first append because it reads the configuration from the database.
  const QString codtar = CodigoInstalacion();
  const bool fichero = S(12) == u"file:";
  const int version = Ajustes().VersionQTL;
  Comentario(L("Instalacion"));
  tinyxml2::XMLElement* raiz = Raiz();
  // Dialect 0 uses "acceso" whatever slot 11 holds. In the others slot 11 decides: "1" gives
  // "acceso" and "2", for example, "acceso2".
  Elemento(raiz, "tarea", {{"funcion", L("instala")},
                           {"accion", version == 0 || S(11) == u"1" ? L("acceso") : L("acceso2")},
                           {"orden", L("1211")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera", {{"refid", fichero ? S(12) : Ajustes().CoreGrabNom}});
  // A task for a file also needs the file name from slot 14 and a title, whose second half depends
  // on slot 11.
  if (fichero) {
    Pon(cab, "nomfch", S(14));
    Pon(cab, "texto", Utf8(TextoIdioma(244)) + u' ' + TextoIdioma(S(11) == u"1" ? 1055 : 2238));
  }
  Pon(cab, "codtar", codtar);
  // Only dialect 0 carries company codes here. With slot 11 "1" it sends 255 and 65535, the same
  // pair that TareaResetPropietario names as the origin codes; otherwise it sends the site's own.
  if (version == 0) {
    Pon(cab, "codemp1", S(11) == u"1" ? L("255") : Emp1());
    Pon(cab, "codemp2", S(11) == u"1" ? L("65535") : Emp2());
  }
  // These attributes are common to every variant and are added last, after the optional ones. Of
  // the values here, fcnon follows slot 10 and temotorren a site setting.
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"sec", L("1")}, {"temotor", L("4")}, {"temotorren", Ajustes().TeMotorRen},
           {"fcnon", S(10) == u"1" ? L("0004") : L("0001")}, {"fchval", L("0000000000")}, {"fchcad", L("9999999999")}})
    Pon(cab, a, v);
}

void TareaInstalacion_V2() {
  const QString codtar = CodigoInstalacion();
  // Slot 12 selects one of three destinations: email, file or, for any other text, the encoder.
  // The two flags cannot both be true.
  const bool email = S(12) == u"email:";
  const bool fichero = S(12) == u"file:";
  QString titulo;
  // The title is needed for the file destination alone, so slot 11 has to be numeric only there;
  // the mode below compares it as text.
  if (fichero) titulo = Utf8(TextoIdioma(244)) + u' ' + TextoIdioma(NumeroEstricto(S(11)) == 1 ? 1055 : 2238);
  // The contact setting is looked up for email only, so the other destinations do not depend on
  // it.
  const QString contacto = email ? ValorInstalacion("ContactoSitio", "TareaInstalacion_V2") : QString();
  // Computed once because the head and reguso must carry the same value. Slot 10 makes the same
  // choice here as for fcnon in TareaInstalacion.
  const QString fcn = S(10) == u"1" ? L("4") : L("1");
  Comentario(L("Instalacion"));
  tinyxml2::XMLElement* raiz = Raiz();
  // Encoder and channel change together: email gives "file:" with "04", a file gives "db:" with
  // "02", and the encoder's own name goes with "01". Note that slot 12 "file:" does not become
  // encoder "file:".
  Elemento(raiz, "task", {{"company", L("EMP001")},
                          {"encoder", email ? L("file:") : fichero ? L("db:") : Ajustes().CoreGrabNom},
                          {"channel", email ? L("04") : fichero ? L("02") : L("01")},
                          {"mode", S(11) == u"1" ? L("i") : L("x")}, {"function", L("access")}, {"action", L("use")},
                          {"order", L("1232")}});
  if (email)
    Elemento(raiz, "store", {{"keycode", QString()}, {"title", L("Room key")}, {"desc", L("Room 0001")}, {"sts", L("1")},
                             {"extra", contacto}, {"nomfch", L("G0001i.ruk2")}, {"path", QString()}, {"tmcom", L("10")}});
  Elemento(raiz, "head", {{"codtar", codtar}, {"codequi", codtar}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}, {"grp", L("1")},
                          {"tusr", L("01")}, {"fcn", fcn}, {"regcfg0", L("02")}, {"regcfg1", L("03")},
                          {"temotor", L("8")}, {"temotorren", Ajustes().TeMotorRen}});
  // The store for a file follows the head, whereas the one for email is written before it. At most
  // one of the two appears.
  if (fichero)
    Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", QString()}, {"title", titulo}, {"desc", titulo},
                             {"keytype", L("2")}, {"opc", L("3")}, {"keycode", QString()}, {"sts", L("1")},
                             {"tmcom", L("10")}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  tinyxml2::XMLElement* reguso =
      Elemento(body, "reguso", {{"fcn", fcn}, {"fchini", L("FF0001010000")}, {"fchfin", L("9912312359")}});
  Elemento(reguso, "uso", {{"coddsp", L("65535")}, {"codarea", QString()}, {"regcfg0", L("02")}, {"regcfg1", L("03")}});
}

// ---- Initialiser card ----

namespace {

// Tests the fourth character from the left of slot 13 in binary: "00010000" gives false and
// "00000000" true. A text of fewer than four characters also gives false, since mid() then returns
// an empty string.
bool BitOpcion() { return HexToBin(S(13)).mid(3, 1) == u"0"; }

// The device number of a common-area lock, a 16-bit whole number.
qint16 UidArea() {
  const qint64 n = NumeroEstricto(S(20));
  // The range is checked before the cast because narrowing would silently change the number: 40000
  // would turn into -25536 and select another row.
  if (n < -32768 || n > 32767)
    throw RtError(Errores::Desbordamiento, QStringLiteral("Overflow: '%1'").arg(S(20)), QStringLiteral("TareaInicializadora"));
  return static_cast<qint16>(n);
}

// A database null is a valid but null variant and raises an error that names the column. An
// invalid variant passes and becomes empty text, which ODefecto then replaces with the default.
QString Texto(const QVariant& v, const char* columna) {
  if (v.isNull() && v.isValid())
    throw RtError(Errores::UsoNoValidoDeNull, QStringLiteral("The lock's %1 is Null").arg(QLatin1String(columna)),
                  QStringLiteral("TareaInicializadora"));
  return v.toString();
}

// Only empty text counts as absent; a stored "0" is kept.
QString ODefecto(const QString& v, const QString& defecto) { return v.isEmpty() ? defecto : v; }

}  // namespace

// Operation "60" in slot 8 means a common area, read from areas by the device number in slot 20;
// any other operation reads the room in slot 1. Column values are fetched first, so a null column
// or an invalid device number stops the task before anything is appended.
void TareaInicializadora() {
  const bool area = S(8) == u"60";
  const int version = Ajustes().VersionQTL;
  // Dialect 1 has one fixed model. Otherwise slot 21 plus one is added to the prefix: a room with
  // slot 21 "2" gives "hab003". Slot 21 must be a number only in that second case.
  const QString modelo =
      version == 1 ? L("cerv11") : (area ? L("com00") : L("hab00")) + QString::number(NumeroEstricto(S(21)) + 1);
  const bool bit = BitOpcion();
  // Performs one lookup per column, choosing table and key on each call. Null handling is left to
  // Texto.
  auto columna = [&](const char* c) {
    const QVariant v = area ? BuscaValor(QStringLiteral("areas"), QStringLiteral("uiddsp"), UidArea(), QLatin1String(c))
                            : CampoHabitacion(S(1), QLatin1String(c));
    return Texto(v, c);
  };
  // A value stored for the lock wins, and the default for an empty one depends on the dialect,
  // except for motoropmn, which has a single default.
  const QString tamotor = ODefecto(columna("tamotor"), version == 1 ? L("50") : L("100"));
  const QString tcmotor = ODefecto(columna("tcmotor"), version == 1 ? L("300") : L("100"));
  const QString opmx = ODefecto(columna("motoropmx"), version == 1 ? L("4095") : L("1024"));
  const QString opmn = ODefecto(columna("motoropmn"), L("16"));
  const QVariant modo = Lee_CFG(QStringLiteral("accesomaestras"));
  // Setting "2" takes the area code straight from slot 10. Any other value, a null included, has
  // it worked out from the room in slot 1.
  const QString codarea = !modo.isNull() && modo.toString().trimmed() == u"2"
                              ? S(10)
                              : QString::number(Zona_Quilta_Habitacion(S(1)));

  Comentario((area ? L("Inicializadora Area Comun ") : L("Inicializadora Habitacion ")) + S(1));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("instala")}, {"accion", L("dispositivo")}, {"orden", L("1211")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera", {{"refid", Ajustes().CoreGrabNom}});
  // refid starts as the encoder's name and is set again here unless slot 22 is exactly "TARJETA",
  // so an empty slot 22 also means a file.
  if (S(22) != u"TARJETA") {
    Pon(cab, "refid", L("file:"));
    Pon(cab, "nomfch", S(23));
    Pon(cab, "texto", TextoIdioma(15) + QStringLiteral(": ") + S(1));
  }
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"codtar", area ? L("65008") : L("65007")}, {"codemp1", Emp1()}, {"codemp2", Emp2()}, {"sec", L("1")},
           {"modelo", modelo}})
    Pon(cab, a, v);
  tinyxml2::XMLElement* detalle = Elemento(raiz, "detalle");
  // regconfig is "0002" only when the operation is "24" and BitOpcion is true; neither condition
  // is enough alone.
  Elemento(detalle, "regbas",
           {{"uiddsp", S(20)}, {"seg1", L("00")}, {"seg2", L("00")}, {"seg3", L("FF")}, {"seg4", L("FF")},
            {"seg5", L("FF")}, {"seg6", L("00")}, {"seg7", L("00")}, {"seg8", L("00")}, {"ue0", L("FF")},
            {"ue1", L("FF")}, {"ue2", L("FF")}, {"ue3", L("FF")}, {"tuca", L("00")}, {"manon", L("0004")},
            {"regconfig", S(8) == u"24" && bit ? L("0002") : L("0000")}});
  // temotor comes from slot 5 and temotorren from the site settings; the four motor values
  // resolved above are the only ones here that depend on the lock's own row.
  Elemento(detalle, "regcer",
           {{"temotor", S(5)}, {"temotorren", Ajustes().TeMotorRen}, {"fpriv", L("5")}, {"topuab", L("10")},
            {"pila1", L("3500")}, {"pila2", L("3400")}, {"pila3", L("3300")}, {"tamotor", tamotor},
            {"tcmotor", tcmotor}, {"motoropmx", opmx}, {"motoropmn", opmn}, {"fwuzigbee", L("15")}, {"fwu", L("5")},
            {"actbyte", L("0")}, {"insbyte", L("0")}, {"stsbyte", L("0")}, {"alabyte", L("0")}});
  // The device number in slot 20 serves both as the code and as its mapped code, and is the same
  // one written in regbas.
  Elemento(detalle, "regdsp", {{"coddsp", S(20)}, {"codmapdsp", S(20)}, {"codarea", codarea}, {"tusr", L("FF")}});
}

// Reads nine columns in one query where the Spanish form looks up its columns one at a time.
// Settings, list items and the UUID root are also resolved before the first append.
void TareaInicializadora_V2() {
  const bool area = S(8) == u"60";
  const bool bit = BitOpcion();
  const bool residencia = ExisteMarca("modoresid.txt");
  const char* columnas[] = {"tamotor", "tcmotor", "mcer", "tcer", "rssi", "thi", "thq", "blesw", "fpriv"};
  // Nine empty texts, so a lock without a row ends up with the defaults below and raises no error.
  QStringList v(9);
  {
    // The column order here, the names in columnas and the indexes v[0] to v[8] belong together: a
    // new or moved column must change all three. Table and condition are fixed text and the key is
    // bound as a parameter.
    const QString sql = QStringLiteral("SELECT tamotor, tcmotor, mcer, tcer, rssi, thi, thq, blesw, fpriv FROM ") +
                        (area ? QStringLiteral("areas WHERE uiddsp = ?") : QStringLiteral("habitacion WHERE numhab = ?"));
    // UidArea runs for common areas only, so a room's slot 20 is not range-checked here.
    const Recordset rs = ConsultaBD::Lee(sql, {area ? QVariant(UidArea()) : QVariant(S(1))});
    if (!rs.Eof())
      for (int i = 0; i < 9; ++i) v[i] = Texto(rs.Campo(i), columnas[i]);
  }
  const QString tamotor = ODefecto(v[0], L("250"));
  const QString tcmotor = ODefecto(v[1], L("250"));
  // An empty value or "100" starts from "0"; anything else is taken as the hex value on which the
  // marks below are set.
  QString mcer = v[2].isEmpty() || v[2] == u"100" ? L("0") : v[2];
  const QString tcer = ODefecto(v[3], L("1"));
  const QString rssi = ODefecto(v[4], L("-50"));
  const QString thi = ODefecto(v[5], L("0"));
  const QString thq = ODefecto(v[6], L("1"));
  const QString blesw = ODefecto(v[7], L("0"));
  const QString fpriv = ODefecto(v[8], L("5"));
  // Sets one bit of mcer by way of its binary text. The index counts from the left, so the bit it
  // hits depends on the length of the text HexToBin returns. Each call starts from the result of
  // the one before, so both marks can be present.
  auto pon = [&](int i) {
    QString bits = HexToBin(mcer);
    bits[i] = u'1';
    mcer = BinarioAHex(bits);
  };
  // An empty tcer has already become "1", so a lock with no stored value gets this mark too.
  if (tcer == u"1") pon(0);
  if (residencia) pon(1);
  // Padding comes after both marks: done earlier, it would change the text that HexToBin expands
  // and so the positions pon counts.
  mcer = RellenaCerosIzq(mcer, 2);
  const QVariant modo = Lee_CFG(QStringLiteral("accesomaestras"));
  // The test is the reverse of the one in TareaInicializadora: only "0" works the code out from
  // the room, while a null or any other setting takes slot 10.
  const QString codarea1 = !modo.isNull() && modo.toString().trimmed() == u"0"
                               ? QString::number(Zona_Quilta_Habitacion(S(1)))
                               : S(10);
  const bool almacen = !S(25).isEmpty();
  QStringList lista;
  // The second argument matches the highest index read later, lista[6]. The items are task,
  // subtask, title, one that is not used here, key type, status and opc.
  if (almacen) lista = ListaAlmacen(S(26), 6);
  const QString clave = ValorInstalacion("ClaveRedInicializadora", "TareaInicializadora_V2");
  const QString raizUuid = ValorInstalacion("RaizUuidBle", "TareaInicializadora_V2").toLower();
  // The length must be exactly 30 because uuid() adds two characters to reach the 32 hex digits of
  // a UUID. A different length would shift the inserted pair or give a UUID of the wrong size.
  if (raizUuid.size() != 30)
    throw RtError(Errores::LlamadaNoValida,
                  QStringLiteral("The setting RaizUuidBle must hold 30 hex digits"), QStringLiteral("TareaInicializadora_V2"));
  // Puts the two characters after the first 24 and appends the remaining 6: 24 + 2 + 6 = 32. The
  // three UUIDs below therefore differ only in that pair, d0, d1 or d2.
  auto uuid = [&](const char* d) { return raizUuid.left(24) + QLatin1String(d) + raizUuid.mid(24); };

  Comentario((area ? L("Inicializadora Area Comun ") : L("Inicializadora Habitacion ")) + S(1));
  tinyxml2::XMLElement* raiz = Raiz();
  // A filled slot 25 sends the task to storage, with the store element that follows; an empty one
  // sends it to the site's encoder.
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", almacen ? L("db:") : Ajustes().CoreGrabNom},
                          {"channel", almacen ? L("02") : L("01")}, {"function", L("install")},
                          {"action", L("create")}, {"mode", L("x")}, {"order", L("1232")}});
  if (almacen)
    Elemento(raiz, "store", {{"usr", S(23)}, {"tsk", lista[0]}, {"subtsk", lista[1]}, {"title", lista[2]},
                             {"desc", lista[2]}, {"keytype", lista[4]}, {"opc", lista[6]}, {"keycode", QString()},
                             {"sts", lista[5]}, {"tmcom", L("10")}});
  Elemento(raiz, "head", {{"codtar", area ? L("65008") : L("65007")}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"model", L("generic")}, {"seg", L("01")}});
  Elemento(raiz, "detail", {{"uiddsp", L("65535")}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  Elemento(body, "regcer", {{"tamotor", tamotor}, {"tcmotor", tcmotor}, {"temotor", S(5)},
                            {"temotorren", Ajustes().TeMotorRen}, {"fpriv", fpriv}, {"pila1", L("3400")},
                            {"pila2", L("3100")}, {"pila3", L("2000")}, {"mcer", mcer}});
  Elemento(body, "regzig", {{"systemtype", L("01")}, {"channelmask", L("0203")}, {"panid", L("4")},
                            {"sleeptime", L("5")}, {"txpower", L("6")}, {"networkkey", clave}, {"nodetype", L("09")},
                            {"networkstatus", L("10")}, {"extaddr", L("1100000000000012")}, {"shortaddr", L("13")},
                            {"workingchannel", L("14")}, {"parentshortaddr", L("15")},
                            {"parentextaddr", L("1600000000000017")}, {"lqi", L("18")}, {"rssi", L("19")}});
  // blesw travels as seg3 in two characters, so "1" becomes "01". Residence mode shows up twice in
  // this task, as fman here and as a mark in mcer; the two must agree.
  Elemento(body, "regbas", {{"uiddsp", S(20)}, {"seg1", L("01")}, {"seg2", L("01")}, {"seg3", RellenaCerosIzq(blesw, 2)},
                            {"seg4", L("00")}, {"seg5", L("00")}, {"seg6", L("00")}, {"seg7", L("00")},
                            {"seg8", L("00")}, {"ue0", L("FF")}, {"ue1", L("FF")}, {"ue2", L("FF")}, {"ue3", L("FF")},
                            {"tuca", L("00")}, {"fman", residencia ? L("7") : L("0")},
                            {"regcfg0", S(8) == u"24" && bit ? L("06") : L("00")}, {"regcfg2", L("00")}});
  // Only the first of the five area codes depends on the lock; the others are constants.
  Elemento(body, "regdsp", {{"coddsp", S(20)}, {"codmapdsp", S(20)}, {"codarea1", codarea1}, {"codarea2", L("0")},
                            {"codarea3", L("0")}, {"codarea4", L("0")}, {"codarea5", L("65535")}, {"tusr", L("FF")}});
  Elemento(body, "reglog", {{"selector", QString(64, u'F')}});
  // rssi comes from the lock's row or its default; it is separate from the fixed rssi in regzig.
  Elemento(body, "regble", {{"rssi", rssi}, {"advscan", QString(32, u'0')}, {"ebdaddrw", L("00")},
                            {"bdaddrw", L("000000000000")}, {"ebdaddrf", L("00")}, {"bdaddrf", L("000000000000")},
                            {"interval", L("32")}, {"window", L("32")}, {"scantimeout", L("600")}, {"intmin", L("6")},
                            {"intmax", L("6")}, {"slavelatency", L("0")}, {"conntimeout", L("300")},
                            {"powerlevel", L("7")}, {"active", L("00")}, {"uuidsize", L("0")},
                            {"enotification", L("1")}, {"uuid", uuid("d0")}, {"txuuid", uuid("d1")},
                            {"rxuuid", uuid("d2")}});
  tinyxml2::XMLElement* regmta = Elemento(body, "regmta");
  // The five blocks start 200 apart, at 1, 201, 401, 601 and 801. TareaSecuencias computes the
  // same starts from slot 1 values 0 to 4 and uses the same "7E".
  for (const char* ini : {"001", "201", "401", "601", "801"})
    Elemento(regmta, "mta", {{"inimta", L(ini)}, {"fcn", L("5")}, {"resmta", L("7E")}});
  Elemento(body, "regnfc", {{"reqa", L("3")}, {"mirror", L("2")}, {"pps", L("3")}, {"thi", thi}, {"thq", thq},
                            {"rfontime", L("5")}, {"stanbytime", L("300")}});
}

// ---- Reset and owner change ----

namespace {
// Fills in the destination for both Spanish reset tasks. With "file:" in slot 4 the file name
// comes from slot 5, and the caller passes the number of the text that completes the title.
void CabeceraReset(tinyxml2::XMLElement* cab, int segundoTexto) {
  if (S(4) == u"file:") {
    Pon(cab, "refid", S(4));
    Pon(cab, "nomfch", S(5));
    Pon(cab, "texto", TextoIdioma(412) + u' ' + TextoIdioma(segundoTexto));
  } else {
    Pon(cab, "refid", Ajustes().CoreGrabNom);
  }
}
}  // namespace

void TareaResetRegion() {
  Comentario(L("Reset No Nueva"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("instala")}, {"accion", L("region")}, {"orden", L("1211")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera");
  // Called before the other attributes so that the destination comes first in the header;
  // TareaResetPropietario does the same with its own text number.
  CabeceraReset(cab, 2238);
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"uiddsp", L("0")}, {"codtar", L("65006")}, {"sec", L("1")}, {"region", L("instala")}})
    Pon(cab, a, v);
}

void TareaResetPropietario() {
  Comentario(L("Reset Nueva"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("instala")}, {"accion", L("propietario")}, {"orden", L("3056")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera");
  CabeceraReset(cab, 1055);
  Pon(cab, "codtar", L("65005"));
  Pon(cab, "sec", L("1"));
  // Dialect 1 sends no company codes. The others name the change from 255 and 65535 to the site's
  // own codes, so the company set-up must be loaded.
  if (Ajustes().VersionQTL != 1)
    for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
             {"oricodemp1", L("255")}, {"oricodemp2", L("65535")}, {"dstcodemp1", Emp1()}, {"dstcodemp2", Emp2()}})
      Pon(cab, a, v);
}

// Covers both Spanish resets in one builder: slot 1 equal to 1 is the owner change, and any other
// number the region reset.
void TareaReset_V2() {
  const bool propietario = NumeroEstricto(S(1)) == 1;
  const bool fichero = S(4) == u"file:";
  const bool lista = !S(10).isEmpty();
  QStringList items;
  // Filled under the same two conditions that guard the indexing further down; if one changes, the
  // other must too, or items[0] would read an empty list.
  if (fichero && lista) items = ListaAlmacen(S(11), 6);
  // The network key is looked up only for the owner change, the one case whose detail element
  // carries it.
  const QString clave = propietario ? ValorInstalacion("ClaveRedPropietario", "TareaReset_V2") : QString();
  Comentario(propietario ? L("Reset Nueva") : L("Reset No Nueva"));
  tinyxml2::XMLElement* raiz = Raiz();
  // The attributes are added in steps because af belongs to the owner change only and is placed
  // before function.
  tinyxml2::XMLElement* task = Elemento(raiz, "task", {{"company", L("EMP001")},
                                                       {"encoder", fichero ? L("db:") : Ajustes().CoreGrabNom},
                                                       {"channel", fichero ? L("02") : L("01")}});
  if (propietario) Pon(task, "af", L("1"));
  Pon(task, "function", L("install"));
  Pon(task, "action", propietario ? L("owner") : L("goto"));
  // The list flag comes first: a filled slot 10 gives "r" even for an owner change, and even when
  // the task goes to the encoder.
  Pon(task, "mode", lista ? L("r") : propietario ? L("i") : L("p"));
  Pon(task, "order", L("1231"));
  if (fichero) {
    if (lista) {
      Elemento(raiz, "store", {{"usr", S(5)}, {"tsk", items[0]}, {"subtsk", items[1]}, {"title", items[2]},
                               {"desc", items[2]}, {"keytype", items[4]}, {"opc", items[6]}, {"keycode", QString()},
                               {"sts", items[5]}, {"tmcom", L("10")}, {"refsub", QString()}});
    } else {
      const QString titulo = TextoIdioma(412) + u' ' + TextoIdioma(propietario ? 1055 : 2238);
      Elemento(raiz, "store", {{"usr", S(5)}, {"tsk", S(5)}, {"subtsk", QString()}, {"title", titulo}, {"desc", titulo},
                               {"keytype", L("2")}, {"opc", L("3")}, {"keycode", QString()}, {"sts", L("1")},
                               {"tmcom", L("10")}});
    }
  }
  // The owner change starts its head with the card code alone; the region reset adds a device
  // number, dstrgn and af. The loop below then completes either one.
  tinyxml2::XMLElement* head = propietario
                                   ? Elemento(raiz, "head", {{"codtar", L("65005")}})
                                   : Elemento(raiz, "head", {{"uiddsp", L("65535")}, {"codtar", L("65006")},
                                                             {"dstrgn", L("1")}, {"af", L("1")}});
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"sec", L("1")}, {"fchval", L("0001010000")}, {"fchcad", L("9912312359")}, {"seg", L("01")}})
    Pon(head, a, v);
  if (propietario)
    Elemento(raiz, "detail", {{"uiddsp", L("65535")}, {"nuiddsp", L("65535")}, {"ncoddsp", L("65535")},
                              {"dstcodemp1", Emp1()}, {"dstcodemp2", Emp2()}, {"channelmask", L("A0A1")},
                              {"panid", L("3011")}, {"networkkey", clave}, {"idapro", L("1001")},
                              {"opciones", L("0F")}});
}

// ---- Date and time, audit, battery and calibration ----

namespace {
// Midnight only fills in the time that Momento takes, as the result keeps just the date: 5 March
// 2024 becomes "240305".
QString Fecha(const QString& fecha) { return Momento(fecha, L("00:00")).toString(QStringLiteral("yyMMdd")); }
QString Hora(const QString& hora) { return FormatoHHmm(hora.trimmed()); }
}  // namespace

void TareaFechaHora() {
  // Both values are converted before the task element is appended, so a date or time that cannot
  // be converted does not leave a partial task.
  const QString fecha = Fecha(S(2));
  const QString hora = Hora(S(4));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("config")}, {"accion", L("set")}, {"orden", L("1555")}});
  // Slot 9 equal to "COORDINADOR" addresses the coordinator; any other value, an empty one
  // included, addresses the encoder.
  Elemento(raiz, "cabecera",
           {{"refid", S(9) == u"COORDINADOR" ? Ajustes().CoreCoorNom : Ajustes().CoreGrabNom}, {"reint", L("00")},
            {"codemp1", Emp1()}, {"codemp2", Emp2()}, {"codtar", L("65001")}, {"sec", L("1")}, {"tusr", L("20")},
            {"fchval", L("0000000000")}, {"fchcad", L("9999999999")}, {"seg", L("01")}, {"shortadd", L("0111")}});
  tinyxml2::XMLElement* detalle = Elemento(raiz, "detalle");
  Elemento(detalle, "fyhset", {{"fecha", fecha}, {"hora", hora}});
}

// Two different tasks share this builder: the encoder gets the date and time themselves, while a
// file gets a stored command without them.
void TareaFechaHora_V2() {
  const bool fichero = S(12) == u"file:";
  const bool lista = !S(20).isEmpty();
  QString fecha, hora;
  QStringList items;
  // Slots 2 and 4 are read only for the encoder, so a stored command does not need a date or time
  // in them.
  if (!fichero) {
    fecha = Fecha(S(2));
    hora = Hora(S(4));
  } else if (lista) {
    items = ListaAlmacen(S(21), 6);
  }
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", fichero ? L("db:") : Ajustes().CoreGrabNom},
                          {"channel", fichero ? L("02") : L("01")},
                          {"function", fichero ? L("command") : L("config")},
                          {"action", fichero ? QString() : L("datetime")}, {"mode", lista ? L("r") : L("p")},
                          {"order", L("1232")}});
  // The encoder's task ends inside this block; without the return it would also receive a store
  // element and a second head.
  if (!fichero) {
    Elemento(raiz, "head", {{"codtar", L("65001")}, {"sec", L("1")}, {"fchval", L("0001010000")},
                            {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}, {"codequi", L("65001")}});
    Elemento(raiz, "detail", {{"uiddsp", L("65535")}, {"date", fecha}, {"time", hora}});
    return;
  }
  if (lista) {
    Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", items[0]}, {"subtsk", items[1]}, {"title", items[2]},
                             {"desc", items[2]}, {"keytype", items[4]}, {"opc", items[6]}, {"keycode", QString()},
                             {"sts", items[5]}, {"tmcom", L("10")}, {"refsub", QString()}});
  } else {
    // An empty slot 19 marks the first of two variants. Title, key type and status change
    // together: text 2225 with "6" and "2", or text 2226 with "4" and "1".
    const bool primera = S(19).isEmpty();
    const QString titulo = TextoIdioma(primera ? 2225 : 2226);
    Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", QString()}, {"title", titulo}, {"desc", titulo},
                             {"keytype", primera ? L("6") : L("4")}, {"opc", L("3")}, {"keycode", QString()},
                             {"sts", primera ? L("2") : L("1")}, {"tmcom", L("10")}});
  }
  CabezaComando(raiz);
}

void TareaConsultaHora() {
  Comentario(L("Auditoria"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("p2p")}, {"accion", L("fyh")}, {"orden", L("1211")}});
  // Goes to the CoreP2PNom device and not to the encoder. The XML comment is the same as for the
  // audit tasks, so tell them apart by function and action.
  Elemento(raiz, "cabecera", {{"refid", Ajustes().CoreP2PNom}, {"region", L("uso")}});
}

void TareaAuditoria() {
  Comentario(L("Auditoria"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("audita")}, {"accion", L("total")}, {"orden", L("1211")}});
  // refid is slot 9 as it stands, with no fallback to the site's encoder, so the caller must fill
  // it. The file name in slot 10 is added only for "file:".
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera", {{"refid", S(9)}});
  if (S(9) == u"file:") Pon(cab, "nomfch", S(10));
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"texto", L("Auditoria")}, {"uiddsp", L("0")}, {"codtar", L("65012")}, {"sec", L("1")}})
    Pon(cab, a, v);
}

void TareaAuditoria_V2() {
  const bool fichero = S(9) == u"file:";
  // An empty slot 10 asks for the total: key type "9" and a title. Otherwise slot 10 goes out as
  // the subtask with key type "0" and an empty title.
  const bool total = S(10).isEmpty();
  const QString tipo = total ? L("9") : L("0");
  const QString titulo = total ? Utf8(TextoIdioma(27)) + QStringLiteral(": ") + Utf8(TextoIdioma(2320)) : QString();
  QStringList items;
  // This list reaches up to index 8, two further than in the other builders, because items[8]
  // supplies qty.
  if (fichero && !S(15).isEmpty()) items = ListaAlmacen(S(16), 8);
  Comentario(L("Auditoria"));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", fichero ? L("db:") : Ajustes().CoreGrabNom},
                          {"channel", fichero ? L("02") : L("01")}, {"mode", L("p")}, {"function", L("command")},
                          {"action", QString()}, {"order", L("1232")}});
  if (fichero) {
    // Tests the list itself and not slot 15, so an empty result also falls back to the fixed store
    // below, where qty is 200.
    if (!items.isEmpty())
      Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", items[0]}, {"subtsk", items[1]}, {"keytype", items[4]},
                               {"opc", items[6]}, {"keycode", QString()}, {"title", Utf8(items[2])},
                               {"desc", Utf8(items[2])}, {"sts", items[5]}, {"tmcom", L("10")}, {"qty", items[8]}});
    else
      Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", S(10)}, {"keytype", tipo}, {"opc", L("3")},
                               {"keycode", QString()}, {"title", titulo}, {"desc", titulo}, {"sts", L("1")},
                               {"tmcom", L("10")}, {"qty", L("200")}});
  }
  CabezaComando(raiz);
}

// Has no encoder variant: the task goes to "db:" in every case, and a filled slot 15 only changes
// where the store values come from.
void TareaConsultaBaterias_V2() {
  QStringList items;
  if (!S(15).isEmpty()) items = ListaAlmacen(S(16), 6);
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", L("db:")}, {"channel", L("02")},
                          {"function", L("command")}, {"action", QString()}, {"mode", L("p")}, {"order", L("1232")}});
  // With a list, title, key type and status come from its items; without one they are text 2230,
  // "12" and "2".
  if (!items.isEmpty()) {
    Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", items[0]}, {"subtsk", items[1]}, {"title", Utf8(items[2])},
                             {"desc", Utf8(items[2])}, {"keytype", items[4]}, {"sts", items[5]}, {"opc", items[6]},
                             {"keycode", QString()}, {"tmcom", L("10")}});
  } else {
    const QString titulo = Utf8(TextoIdioma(2230));
    Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", QString()}, {"title", titulo}, {"desc", titulo},
                             {"keytype", L("12")}, {"sts", L("2")}, {"opc", L("3")}, {"keycode", QString()},
                             {"tmcom", L("10")}});
  }
  CabezaComando(raiz);
}

void TareaTarjetasCalibrar_V2() {
  const bool nueva = NumeroEstricto(S(1)) == 1;
  // Slot 2 holds thi and thq separated by a comma: "5,7" gives thi "5" and thq "7". Values after
  // the second are ignored, and only the outer spaces are trimmed.
  const QStringList valores = S(2).trimmed().split(u',');
  // Checked before anything is appended, and needed because valores[1] is read below.
  if (valores.size() < 2)
    throw RtError(Errores::FueraDeIntervalo,
                  QStringLiteral("The calibration values '%1' need thi,thq").arg(S(2)), QStringLiteral("TareaTarjetasCalibrar_V2"));
  // The same code fills codtar and codequi, so both change together with slot 1.
  const QString codigo = nueva ? L("65014") : L("65015");
  Comentario((nueva ? L("Calibrar Nueva ") : L("Calibrar No Nueva ")) + S(2));
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", Ajustes().CoreGrabNom}, {"mode", nueva ? L("i") : L("p")},
                          {"channel", L("01")}, {"function", L("config")}, {"action", L("register")},
                          {"order", L("1232")}});
  Elemento(raiz, "head", {{"codtar", codigo}, {"codequi", codigo}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  Elemento(body, "cabset", {{"uiddsp", L("65535")}});
  Elemento(body, "regnfc", {{"reqa", L("3")}, {"mirror", L("2")}, {"pps", L("3")}, {"thi", valores[0]},
                            {"thq", valores[1]}, {"rfontime", L("5")}, {"stanbytime", L("300")}});
}

void TareaCalibrarConf_V2() {
  // An empty slot 19 selects the variant with a title, key type "14" and the three extra
  // attributes below; otherwise slot 19 is the subtask, the key type is "0" and the title stays
  // empty.
  const bool tipo1 = S(19).isEmpty();
  const QString titulo = tipo1 ? Utf8(TextoIdioma(2318)) : QString();
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", L("db:")}, {"channel", L("02")},
                          {"function", L("command")}, {"action", QString()}, {"mode", L("p")}, {"order", L("1232")}});
  tinyxml2::XMLElement* store =
      Elemento(raiz, "store", {{"usr", S(14)}, {"tsk", S(14)}, {"subtsk", S(19)}, {"title", titulo}, {"desc", titulo},
                               {"keytype", tipo1 ? L("14") : L("0")}, {"sts", L("1")}, {"opc", L("3")},
                               {"keycode", QString()}, {"tmcom", L("10")}});
  // Added to the existing store element, so that element must be kept in a variable and not built
  // in a single call.
  if (tipo1)
    for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
             {"reqa", L("23")}, {"mirror", L("34")}, {"pps", L("12")}})
      Pon(store, a, v);
  CabezaComando(raiz);
}

// ---- Master security and sequence ----

namespace {
// A missing or blank checkout setting gives an empty time, which the tasks still write as an empty
// hora; FormatoHHmm is called only when there is text to format.
QString HoraSalida() {
  const QString checkout = NzTexto(Lee_CFG(QStringLiteral("checkout"))).toString();
  return checkout.trimmed().isEmpty() ? QString() : FormatoHHmm(checkout.trimmed());
}
// The current time is part of the XML comment, so two tasks built from the same data at different
// seconds are not identical text.
QString ComentarioSeguridad() {
  return QStringLiteral("Seguridad master: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
}  // namespace

void TareaSeguridadMaster() {
  const QString hora = HoraSalida();
  Comentario(ComentarioSeguridad());
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("gestion")}, {"accion", L("backup")}, {"orden", L("1211")}});
  // All the values, hora included, sit in the header here; the English form moves opc, dias and
  // hora to a detail element.
  Elemento(raiz, "cabecera", {{"refid", Ajustes().CoreGrabNom}, {"uiddsp", L("0")}, {"codtar", L("65002")},
                              {"sec", L("1")}, {"fchval", L("0000000000")}, {"fchcad", L("9999999999")},
                              {"opc", L("1")}, {"dias", L("1")}, {"hora", hora}, {"fcnon", L("0004")}});
}

void TareaSeguridadMaster_V2() {
  const QString hora = HoraSalida();
  Comentario(ComentarioSeguridad());
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", Ajustes().CoreGrabNom}, {"mode", L("p")},
                          {"channel", L("01")}, {"function", L("access")}, {"action", L("backup")},
                          {"order", L("1232")}});
  Elemento(raiz, "head", {{"codtar", L("65002")}, {"codequi", L("65002")}, {"sec", L("1")}, {"fchval", L("0001010000")},
                          {"fchcad", L("9912312359")}, {"seg", L("01")}, {"af", L("1")}});
  Elemento(raiz, "detail", {{"opc", L("1")}, {"uiddsp", L("65535")}, {"dias", L("1")}, {"hora", hora}, {"fcn", L("4")}});
}

void TareaSecuencias() {
  // Turns the block number in slot 1 into its first position, counting from 1: block 0 starts at
  // 1, block 1 at 201 and block 4 at 801.
  const QString inicio = QString::number(NumeroEstricto(S(1)) * 200 + 1);
  QString secuencia;
  // Repeats "7E" once per position, 400 characters in total. The loop limit, the factor 200 in
  // inicio and cntmta below describe the same block size and must change together.
  for (int i = 0; i < 200; ++i) secuencia += QLatin1String("7E");
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("config")}, {"accion", L("set")}, {"orden", L("1555")}});
  Elemento(raiz, "cabecera",
           {{"refid", Ajustes().CoreGrabNom}, {"reint", L("00")}, {"codemp1", Emp1()}, {"codemp2", Emp2()},
            {"codtar", L("65010")}, {"sec", L("1")}, {"tusr", L("20")}, {"fchval", L("0000000000")},
            {"fchcad", L("9999999999")}, {"seg", L("01")}, {"shortadd", L("0111")}});
  tinyxml2::XMLElement* detalle = Elemento(raiz, "detalle");
  // The block number goes out unchanged as ind, next to the start position derived from it in mta.
  Elemento(detalle, "detins", {{"uiddsp", QString()}, {"ind", S(1)}});
  Elemento(detalle, "mta", {{"codemp1", Emp1()}, {"codemp2", Emp2()}, {"inimta", inicio}, {"cntmta", L("200")},
                            {"fcnon", L("0004")}, {"secmta", secuencia}});
}
