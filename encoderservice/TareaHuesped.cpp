/*
 * Writes the guest-card task as XML, once per dialect: TareaHuesped with Spanish tags and
 * TareaHuesped_V2 with English ones. Both take their input from the CamposTarjeta slots and let
 * Calcula work out the encoder, validity and card sequence first, then append elements under the
 * root that MarcoTarea provides. The V2 form also splits the extra areas by schedule, which needs
 * the database. Nothing is sent from here.
 */
#include "encoderservice/MarcoTarea.h"

#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/PisosAscensores.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QDateTime>
#include <QStringList>

using namespace MarcoTarea;

namespace {

// What both dialects of the guest task compute first.
struct DatosGuest {
  QString referencia;  // the encoder, or "file:" for a mailed key
  // Start and end of validity as ten digits, yyMMddHHmm.
  QString fchval, fchcad;
  QString codtar, sec;
  bool email = false;
};

// Both parts must fit the pattern and form a real date: "05/03/2024" with "14:30" passes, while
// "31/02/2024" or a blank hour raises the type mismatch.
QDateTime Momento(const QString& fecha, const QString& hora) {
  const QDateTime m = QDateTime::fromString(fecha.trimmed() + u' ' + hora.trimmed(), QStringLiteral("dd/MM/yyyy hh:mm"));
  if (!m.isValid())
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: '%1 %2'").arg(fecha, hora),
                  QStringLiteral("TareaHuesped"));
  return m;
}

// 05/03/2024 14:30 becomes 2403051430. The century is dropped, so only the last two digits of the
// year reach the service.
QString Diez(const QDateTime& m) { return m.toString(QStringLiteral("yyMMddHHmm")); }

DatosGuest Calcula() {
  DatosGuest d;
  d.email = CamposTarjeta[8] == u"01_EMAIL";
  d.referencia = d.email ? QStringLiteral("file:") : Ajustes().CoreGrabNom;
  QDateTime inicio, fin;
  // The value 9999 instead of a start date means no limits, and the date slots are not parsed. The
  // task then carries 0001010000 to 9912312359.
  if (CamposTarjeta[2] == u"9999") {
    inicio = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    fin = QDateTime(QDate(2999, 12, 31), QTime(23, 59));
  } else {
    inicio = Momento(CamposTarjeta[2], CamposTarjeta[4]);
    fin = Momento(CamposTarjeta[5], CamposTarjeta[7]);
  }
  d.fchval = Diez(inicio);
  d.fchcad = Diez(fin);
  // One record supplies both numbers, so the card code and its sequence always belong together.
  const SecuenciaDisp s = Lee_Secuencias_Disp(QStringLiteral("H"), CamposTarjeta[19], CamposTarjeta[20],
                                              QStringLiteral("QTL"));
  d.codtar = QString::number(s.codigo);
  d.sec = QString::number(s.secuenciaquilta);
  return d;
}

// Empty parts are skipped: "12  15 " gives two areas and a blank slot none, so no use record is
// written without a device.
QStringList Areas() { return CamposTarjeta[21].trimmed().split(u' ', Qt::SkipEmptyParts); }

// The marker file switches the fcn code. The V2 task puts the same value in its head, in reguso
// and in each usa record.
QString F() { return ExisteMarca("modoresid.txt") ? QStringLiteral("1") : QStringLiteral("5"); }

// The weekdays of a schedule as the service's day mask: Monday bit 0 to Sunday bit 6.
QString MascaraDias(const QString& dias) {
  // Each letter is put in front of the earlier ones, so Monday ends up last, as the lowest bit.
  // "LMX" gives 0000111 and thus 07, "SD" gives 1100000 and thus 60, and all seven days give 7F.
  // The result is padded to two digits because it forms a fixed-width prefix of a date field.
  QString bits;
  for (const char* letra : {"L", "M", "X", "J", "V", "S", "D"})
    bits.prepend(dias.contains(QLatin1String(letra)) ? u'1' : u'0');
  return RellenaCerosIzq(BinarioAHex(bits), 2);
}

}  // namespace

void TareaHuesped() {
  // Worked out before anything is written, so a bad date throws without leaving a half-built task.
  const DatosGuest d = Calcula();
  Comentario(QStringLiteral("Huesped: ") + CamposTarjeta[1]);
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", QStringLiteral("tarjeta")}, {"accion", QStringLiteral("uso")}, {"orden", QStringLiteral("1211")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera", {{"refid", d.referencia}});
  // A mailed key has no encoder to write to, so the task names a result file instead.
  // LeeFicheroResultado_ builds the same name from the same slot, and the two must stay alike.
  if (d.email) {
    Pon(cab, "keyseg", QString());
    Pon(cab, "nomfch", u'G' + CamposTarjeta[19] + QStringLiteral(".quilta"));
    Pon(cab, "texto", QStringLiteral("Habitacion/Room: ") + CamposTarjeta[19]);
  }
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"reint", QStringLiteral("00")}, {"tarpos", QStringLiteral("00")},
           {"codemp1", QString::number(Empresa().CodEmpresa1)}, {"codemp2", QString::number(Empresa().CodEmpresa2)},
           {"codtar", d.codtar}, {"sec", d.sec}, {"codequi", QStringLiteral("65011")}, {"grp", QStringLiteral("1")},
           {"tusr", QStringLiteral("02")}, {"fchval", d.fchval}, {"fchcad", d.fchcad}, {"temotor", QStringLiteral("0")},
           {"temotorren", Ajustes().TeMotorRen}, {"seg", QStringLiteral("01")}, {"shortadd", QStringLiteral("0111")}})
    Pon(cab, a, v);
  tinyxml2::XMLElement* detalle = Elemento(raiz, "detalle");
  // fchini is a two-digit prefix plus the ten-digit start, for example FF2403051430. In V2 the
  // scheduled areas carry their day mask in those two places.
  tinyxml2::XMLElement* reguso = Elemento(detalle, "reguso", {{"fcnon", QStringLiteral("0005")},
                                                              {"fchini", QStringLiteral("FF") + d.fchval},
                                                              {"fchfin", d.fchcad}});
  // The room's own device comes first and has a different regconfig from the areas that follow.
  Elemento(reguso, "uso", {{"coddsp", CamposTarjeta[10]}, {"codarea", QString()}, {"regconfig", QStringLiteral("0002")}});
  for (const QString& area : Areas())
    Elemento(reguso, "uso", {{"coddsp", area}, {"codarea", QString()}, {"regconfig", QStringLiteral("0000")}});
}

void TareaHuesped_V2() {
  // As in the other dialect, this comes first so that a bad date stops the task before any element
  // exists.
  const DatosGuest d = Calcula();
  Comentario(QStringLiteral("Huesped: ") + CamposTarjeta[1]);
  tinyxml2::XMLElement* raiz = Raiz();
  // The channel tells the two deliveries apart: 04 for a mailed key and 01 for a card on the
  // encoder.
  Elemento(raiz, "task", {{"company", QStringLiteral("EMP001")}, {"encoder", d.referencia}, {"mode", QStringLiteral("p")},
                          {"channel", d.email ? QStringLiteral("04") : QStringLiteral("01")},
                          {"function", QStringLiteral("access")}, {"action", QStringLiteral("use")},
                          {"order", QStringLiteral("1232")}});
  if (d.email) {
    const QString telefono = Lee_CFG(QStringLiteral("telhotel")).toString().trimmed();
    // Only for a mailed key, and placed between task and head. The file name must match what
    // LeeFicheroResultado_ looks for in generation 2.
    Elemento(raiz, "store", {{"keycode", CamposTarjeta[23]}, {"title", QStringLiteral("Room key/Llave de habitación")},
                             {"desc", QStringLiteral("Room/Habitacion: ") + CamposTarjeta[19]}, {"sts", QStringLiteral("1")},
                             {"extra", telefono + QStringLiteral("||")},
                             {"nomfch", u'G' + CamposTarjeta[19] + QStringLiteral(".ruk2")}, {"path", QString()},
                             {"tmcom", QStringLiteral("10")}});
  }
  Elemento(raiz, "head", {{"codtar", d.codtar}, {"codequi", QStringLiteral("65011")}, {"sec", d.sec}, {"fchval", d.fchval},
                          {"fchcad", d.fchcad}, {"seg", QStringLiteral("01")}, {"af", QStringLiteral("1")},
                          {"grp", QStringLiteral("1")}, {"tusr", QStringLiteral("02")}, {"fcn", F()},
                          {"regcfg0", QStringLiteral("06")}, {"regcfg1", QStringLiteral("02")},
                          {"temotor", QStringLiteral("0")}, {"temotorren", Ajustes().TeMotorRen}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  tinyxml2::XMLElement* reguso =
      Elemento(body, "reguso", {{"fcn", F()}, {"fchini", QStringLiteral("FF") + d.fchval}, {"fchfin", d.fchcad}});
  Elemento(reguso, "uso", {{"coddsp", CamposTarjeta[10]}, {"codarea", QString()}, {"regcfg0", QStringLiteral("06")},
                           {"regcfg1", QStringLiteral("02")}});
  // Areas without a schedule go with the room; the others get their schedule's record.
  std::vector<std::pair<QString, qint16>> conHorario;
  for (const QString& area : Areas()) {
    bool numero = false;
    const qint32 uid = area.toInt(&numero);
    // An area that is not a whole number has no schedule to look up and is left out; the older
    // dialect sends every entry as it stands.
    if (!numero) continue;
    const qint16 horario = Horario_Area_UID(uid);
    if (horario == 0)
      Elemento(reguso, "uso", {{"coddsp", area}, {"codarea", QString()}, {"regcfg0", QStringLiteral("00")},
                               {"regcfg1", QStringLiteral("00")}});
    else
      conHorario.emplace_back(area, horario);
  }
  // Without scheduled areas the regusa element is not written at all, not even empty.
  if (conHorario.empty()) return;
  tinyxml2::XMLElement* regusa = Elemento(body, "regusa");
  for (const auto& [area, horario] : conHorario) {
    const Recordset rs = ConsultaBD::Lee(
        QStringLiteral("SELECT diassemana, horaini1, horafin1, horaini2, horafin2, horaini3, horafin3 FROM horarios "
                       "WHERE codigo = ?"),
        {horario});
    QString mascara;
    // Start and end of up to three time ranges, in column order; they stay at 0000 when the
    // schedule has no row.
    QStringList horas(6, QStringLiteral("0000"));
    if (!rs.Eof()) {
      mascara = MascaraDias(rs.Campo(0).toString());
      // Column 0 holds the days, so time i sits in column i + 1: the last pass, i = 5, reads
      // column 6, horafin3.
      for (int i = 0; i < 6; ++i) horas[i] = HoraValidez(rs.Campo(i + 1).toDateTime());
    }
    // The day mask takes the place of the FF used for unscheduled devices: "LMX" with a start of
    // 05/03/2024 14:30 gives 072403051430.
    Elemento(regusa, "usa", {{"coddsp", area}, {"codarea", QString()}, {"fcn", F()}, {"fchini", mascara + d.fchval},
                             {"fchfin", d.fchcad}, {"hi1", horas[0]}, {"hf1", horas[1]}, {"hi2", horas[2]},
                             {"hf2", horas[3]}, {"hi3", horas[4]}, {"hf3", horas[5]}, {"regcfg0", QStringLiteral("00")},
                             {"regcfg1", QStringLiteral("00")}});
  }
}
