/*
 * Answers questions about the building model with small queries: how many floors, lifts and areas
 * there are, where a lift stands in order, which zone a room has. Counts go through the Cuenta
 * helpers, which keep their result for the request, while the row look-ups other than
 * Posicion_Ascensor read with Lee. Numbers are narrowed to 16 bits by Entero16, with the caller's
 * name passed along as the origin. The switches at the end first turn settings columns into an
 * optional truth value, so that each can decide for itself what a Null means.
 */
#include "lockdb/PisosAscensores.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "shared/RtError.h"

#include <optional>

using namespace ConsultaBD;

namespace {

// A count of a query on the site's configuration (floors, lifts, areas), kept for the
// request; 0 when it gives no row.
qint16 Cuenta(const QString& sql, const QVariantList& parametros, const QString& origen) {
  const QVariant v = ValorConservado(sql, parametros);
  return v.isNull() ? 0 : Entero16(v, origen);
}

qint16 Cuenta(const QString& sql, const QString& origen) { return Cuenta(sql, {}, origen); }

int CuentaPisos(const QString& origen) {
  return Cuenta(QStringLiteral("SELECT count(*) AS cantidad FROM piso"), origen);
}

// A settings column as a truth value that may be Null (the file mode's missing database
// gives an empty value, which reads as false).
std::optional<bool> VerdadCfg(const QVariant& v, const QString& origen) {
  // Null is tested first so that it stays apart from false: the switches below treat the two
  // differently.
  if (v.isNull()) return std::nullopt;
  if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return false;
  return Verdad(v, origen);
}

}  // namespace

qint16 Cuenta_Pisos() { return Cuenta(QStringLiteral("SELECT Count(*) FROM piso"), QStringLiteral("Cuenta_Pisos")); }

quint8 Bytes_Pisos_8() {
  const int n = CuentaPisos(QStringLiteral("Bytes_Pisos_8"));
  // Rounds up to whole bytes: 8 floors give 1 and 9 give 2. No floors give 0, which the return
  // raises to 1.
  const int bytes = n % 8 == 0 ? n / 8 : n / 8 + 1;
  // 2040 floors fill 255 bytes, the most a quint8 holds; 2041 need 256, which the cast would turn
  // into 0.
  if (bytes > 255) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("Bytes_Pisos_8"));
  return static_cast<quint8>(bytes == 0 ? 1 : bytes);
}

quint8 Bytes_Pisos_16() {
  const int n = CuentaPisos(QStringLiteral("Bytes_Pisos_16"));
  int palabras = n % 16 == 0 ? n / 16 : n / 16 + 1;
  if (palabras == 0) palabras = 1;
  // The size is even, so the largest that passes is 254 bytes (127 words, 2032 floors). 17 floors
  // take 2 words, which makes 4 bytes.
  if (palabras * 2 > 255) throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("Bytes_Pisos_16"));
  return static_cast<quint8>(palabras * 2);
}

qint16 Cuenta_Ascensores() {
  return Cuenta(QStringLiteral("SELECT Count(codigo) AS cuentadecodigo FROM ascensores"),
                QStringLiteral("Cuenta_Ascensores"));
}

qint16 Posicion_Ascensor(qint16 ascensor) {
  qint16 i = 0;
  for (Recordset rs = LeeConservada(QStringLiteral("SELECT codigo FROM ascensores ORDER BY codigo")); !rs.Eof();
       rs.MoveNext(), ++i) {
    // With lifts 3, 5 and 9 in the table, lift 5 gives 1.
    if (Entero16(rs.Campo(0), QStringLiteral("Posicion_Ascensor")) == ascensor) return i;
  }
  return 999;
}

qint16 Cuenta_Areas_C() {
  return Cuenta(QStringLiteral("SELECT Count(codigo) AS cuentadecodigo FROM areas WHERE tipodispkey = 'C' AND privateroom = 0"),
                QStringLiteral("Cuenta_Areas_C"));
}

qint16 Cuenta_Areas_L() {
  return Cuenta(QStringLiteral("SELECT Count(codigo) AS cuentadecodigo FROM areas WHERE tipodispkey = 'L' AND privateroom = 0"),
                QStringLiteral("Cuenta_Areas_L"));
}

qint16 Cuenta_Areas_No_C() {
  return Cuenta(QStringLiteral("SELECT Count(codigo) AS cuentadecodigo FROM areas WHERE tipodispositivo <> 'C'"),
                QStringLiteral("Cuenta_Areas_No_C"));
}

QString Lista_UID_Areas_L() {
  QStringList uids;
  for (Recordset rs = Lee(QStringLiteral("SELECT uiddsp FROM areas WHERE tipodispkey = 'L' ORDER BY tipodispkey, codigo"));
       !rs.Eof(); rs.MoveNext()) {
    const QVariant v = rs.Campo(0);
    // toLongLong would turn a Null into 0, which would then stand in the list like a real UID.
    if (v.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("Lista_UID_Areas_L"));
    uids << QString::number(v.toLongLong());
  }
  return uids.join(u' ');
}

bool Cuenta_Areas_UID(qint32 uid) {
  return Cuenta(QStringLiteral("SELECT count(*) AS cantidad FROM areas WHERE tipodispkey = 'L' AND uiddsp = ?"), {uid},
                QStringLiteral("Cuenta_Areas_UID")) > 0;
}

qint16 Horario_Area_UID(qint32 uid) {
  // Unlike Cuenta_Areas_UID, this does not filter by key kind: when several areas share the UID,
  // the first by key kind and then by code decides.
  const Recordset rs =
      Lee(QStringLiteral("SELECT horario FROM areas WHERE uiddsp = ? ORDER BY tipodispkey, codigo"), {uid});
  return rs.Vacio() ? 0 : Entero16(rs.Campo(0), QStringLiteral("Horario_Area_UID"));
}

qint16 Zona_Quilta_Habitacion(const QString& habitacion) {
  const Recordset rs = Lee(QStringLiteral("SELECT quiltazonas.quiltazoncod FROM habitacion LEFT JOIN quiltazonas "
                                          "ON habitacion.piso = quiltazonas.piscod AND habitacion.zona = quiltazonas.zoncod "
                                          "WHERE habitacion.numhab = ?"),
                           {habitacion});
  // The 0 is for a missing room alone. A room without a matching zone still gives a row, thanks to
  // the LEFT JOIN, and its Null goes to Entero16.
  return rs.Vacio() ? 0 : Entero16(rs.Campo(0), QStringLiteral("Zona_Quilta_Habitacion"));
}

qint16 Total_Elementos_BD() {
  const QString origen = QStringLiteral("Total_Elementos_BD");
  // Each count fits 16 bits but the sum may not, so it is added in 32 bits and checked: 20000 +
  // 10000 + 5000 = 35000 is above 32767 and raises the overflow error.
  const qint32 total = static_cast<qint32>(Cuenta(QStringLiteral("SELECT count(*) FROM habitacion"), origen)) +
                       Cuenta(QStringLiteral("SELECT count(*) FROM areas WHERE tipodispositivo = 'C'"), origen) +
                       Cuenta(QStringLiteral("SELECT count(*) FROM gruposhab"), origen);
  if (total > INT16_MAX) throw ErrorEstandar(Errores::Desbordamiento, origen);
  return static_cast<qint16>(total);
}

bool Usa_Quilta_Ascensor() {
  const auto v = VerdadCfg(Lee_CFG(QStringLiteral("quiltaascensor")), QStringLiteral("Usa_Quilta_Ascensor"));
  if (!v) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("Usa_Quilta_Ascensor"));
  return *v;
}

bool Usa_Brisk2Reles() {
  const QString origen = QStringLiteral("Usa_Brisk2Reles");
  const auto a = VerdadCfg(Lee_CFG(QStringLiteral("brisk2reles")), origen);
  const auto b = VerdadCfg(Lee_CFG(QStringLiteral("briskonline")), origen);
  // One true column settles the answer even if the other is Null, so this test must come before
  // the Null check. Null with false stays undecided and raises the error.
  if (a == true || b == true) return true;
  if (!a || !b) throw ErrorEstandar(Errores::UsoNoValidoDeNull, origen);
  return false;
}

bool Prob01_Habilitado() {
  const auto v = VerdadCfg(Lee_CFG_Especial(QStringLiteral("prob01")), QStringLiteral("Prob01_Habilitado"));
  // Here a Null counts as false instead of raising an error, and SistemaQuilta turns the switch
  // off whatever the column says.
  return v.value_or(false) && !Ajustes().SistemaQuilta;
}
