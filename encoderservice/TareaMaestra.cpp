/*
 * Builds the XML task that encodes a master card, in a Spanish form (normal and large-site) and a
 * V2 form. Calcula first turns the numbered card-field slots and the site tables into one
 * DatosMaestra; the builder then writes a header followed by the access entries. The
 * accesomaestras setting picks those entries: 0 lists the card's zones, 1 sends a bitmap of
 * devices, 2 lists floors. A filled slot 26 overrides all of that with a single device. The
 * builders return nothing: their result is the current task document, which the dispatcher must
 * have emptied beforehand.
 */
#include "encoderservice/MarcoTarea.h"

#include "issuing/CamposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/CfgTablas.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/ConsultasHabitacion.h"
#include "lockdb/ConsultasTarjeta.h"
#include "lockdb/Idiomas.h"
#include "lockdb/SecuenciasDisp.h"
#include "shared/Conversiones.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <optional>

using namespace MarcoTarea;

namespace {

const QString& S(int i) { return CamposTarjeta[i]; }
QString L(const char* texto) { return QLatin1String(texto); }

// Everything the three master builders compute before writing.
struct DatosMaestra {
  QString descripcion;
  QString codtar, sec;
  QString fchval, fchcad;
  // Stays at "0000" in all six places when the card has no schedule row, so the attributes are
  // still written.
  QStringList bandas = QStringList(6, QStringLiteral("0000"));  // hi1 hf1 hi2 hf2 hi3 hf3
  // The valid-from stamp, with two hex digits for the weekdays in front only when a schedule row
  // was found.
  QString fchini;
  QString funcionEs, funcionEn;
  QString tusr;
  QString regconfig, regcfg0, regcfg1;
  bool fichero = false;
  std::optional<int> modo;  // AccesoMaestras; a Null mode matches none
};

// Prepending puts L in the lowest bit and D in bit 6. "LMXJV" gives 0011111, so "1F"; all seven
// letters give "7F" and an empty text gives "00".
QString DiasSemana(const QString& dias) {
  QString bits;
  for (const char* letra : {"L", "M", "X", "J", "V", "S", "D"})
    bits.prepend(dias.contains(QLatin1String(letra)) ? u'1' : u'0');
  return RellenaCerosIzq(BinarioAHex(bits), 2);
}

DatosMaestra Calcula() {
  DatosMaestra d;
  // The dispatcher sends only codes "3" and "4" to these builders, so false here means "4". The
  // flag also picks the description text, the sequence list, tusr and the option bits below.
  const bool maestra3 = S(8) == u"3";
  d.descripcion = TextoIdioma(maestra3 ? 25 : 24) + QStringLiteral(": ") + S(9) + u' ' + S(3);
  const SecuenciaDisp s = Lee_Secuencias_Disp(maestra3 ? L("E") : L("S"), S(9), S(14), QStringLiteral("QTL"));
  d.codtar = QString::number(s.codigo);
  d.sec = QString::number(s.secuenciaquilta);
  d.fchval = Momento(S(2), S(4)).toString(QStringLiteral("yyMMddHHmm"));
  d.fchcad = Momento(S(5), S(7)).toString(QStringLiteral("yyMMddHHmm"));

  // A card without a schedule (slot 15 empty or no number) has no schedule row.
  QString dias;
  bool conHorario = false;
  const qint64 codigoHorario = S(15).trimmed().toLongLong(&conHorario);
  const Recordset horario = !conHorario ? Recordset() : ConsultaBD::Lee(
      QStringLiteral("SELECT horaini1, horafin1, horaini2, horafin2, horaini3, horafin3, diassemana FROM horarios "
                     "WHERE codigo = ?"),
      {codigoHorario});
  if (!horario.Eof()) {
    // The query's column order must match the order of bandas, because the index is shared. A null
    // band stops the task rather than passing for "0000", which is what a card without a schedule
    // carries.
    for (int i = 0; i < 6; ++i) {
      const QVariant banda = horario.Campo(i);
      if (banda.isNull())
        throw RtError(Errores::UsoNoValidoDeNull, QStringLiteral("Schedule %1 has an empty time band").arg(S(15)),
                      QStringLiteral("TareaMaestra"));
      d.bandas[i] = HoraValidez(banda.toDateTime());
    }
    dias = DiasSemana(horario.Campo(6).toString());
  }
  // With days LMXJV and a start of 5 March 2024 14:30 this is "1F2403051430"; without a schedule
  // it is just "2403051430".
  d.fchini = dias + d.fchval;

  // Slot 21 wins over slot 13: when it is true, slot 13 is not looked at. Each branch sets the
  // same function twice, four digits for the Spanish form and one for V2.
  if (Booleano(S(21))) {
    d.funcionEs = L("0000");
    d.funcionEn = L("0");
  } else if (S(13) == u"0") {
    d.funcionEs = L("0005");
    d.funcionEn = L("5");
  } else {
    d.funcionEs = L("0001");
    d.funcionEn = L("1");
  }
  d.tusr = maestra3 ? L("08") : L("04");

  const bool serpri = Booleano(S(24));
  const bool marca = !maestra3 && ExisteMarca("noserpri.txt");
  int es = serpri ? 0x02 : 0;
  int en0 = serpri ? 0x02 : 0;
  int en1 = 0;
  // The same options are kept in two layouts: one four-digit value for the Spanish form and two
  // separate bytes for V2. A "3" card with slot 24 set ends with es = 6, en0 = 6 and en1 = 1,
  // written as "0006", "06" and "01".
  if (maestra3) {
    es |= 0x04;
    en0 |= 0x04;
    en1 |= 0x01;
  } else if (marca) {
    es |= 0x04;
    en1 |= 0x01;
  }
  d.regconfig = RellenaCerosIzq(QString::number(es, 16).toUpper(), 4);
  d.regcfg0 = RellenaCerosIzq(QString::number(en0, 16).toUpper(), 2);
  d.regcfg1 = RellenaCerosIzq(QString::number(en1, 16).toUpper(), 2);
  d.fichero = S(22) == u"file:";
  const QVariant modo = Lee_CFG(QStringLiteral("accesomaestras"));
  // A blank setting is treated like Null and leaves modo empty, so it is not mistaken for mode 0.
  if (!modo.isNull() && !modo.toString().trimmed().isEmpty()) d.modo = static_cast<int>(NumeroEstricto(modo.toString()));
  return d;
}

bool Modo(const DatosMaestra& d, int m) { return d.modo && *d.modo == m; }
// Not the negation of Modo: with no mode configured both return false, and neither the mode
// entries nor the extra devices are written.
bool NoModo(const DatosMaestra& d, int m) { return d.modo && *d.modo != m; }

// The card's zones, in ascending order.
QStringList Zonas() {
  Recordset rs = ConsultaBD::Lee(
      QStringLiteral("SELECT tarjactcod FROM tarjquiltazonas WHERE codtar = ? ORDER BY tarjactcod"), {S(9)});
  QStringList r;
  for (; !rs.Eof(); rs.MoveNext()) r << rs.Campo(0).toString();
  return r;
}

// The floors that master-access mode 2 opens.
QStringList Pisos() {
  // "9999" in slot 10 stands for every row of the piso table; any other value is taken as the one
  // floor.
  if (S(10) != u"9999") return {S(10)};
  Recordset rs = ConsultaBD::Lee(QStringLiteral("SELECT piso FROM piso"));
  QStringList r;
  for (; !rs.Eof(); rs.MoveNext()) r << rs.Campo(0).toString();
  return r;
}

QStringList Lista(const QString& texto) { return texto.trimmed().split(u' ', Qt::SkipEmptyParts); }

// The device bitmap of the Spanish tasks. A room without a device number, or a number
// outside 1..uiddsp_ultimo, stops the task: a card that silently opens fewer doors than
// asked is worse than no card.
QString Mapa(bool conAreas) {
  const qint64 n = NumeroEstricto(Lee_CFG(QStringLiteral("uiddsp_ultimo")).toString());
  QString bits(static_cast<int>(std::max<qint64>(n, 0)), u'0');
  auto marca = [&](const QString& texto, const QString& que) {
    bool ok = false;
    // An empty text fails the conversion, so a room whose uiddsp comes back empty ends in the
    // error below too.
    const int d = texto.trimmed().toInt(&ok);
    if (!ok || d < 1 || d > n)
      throw RtError(Errores::FueraDeIntervalo, QStringLiteral("%1 has no device number of this site").arg(que),
                    QStringLiteral("TareaMaestra"));
    bits[d - 1] = u'1';
  };
  for (const QString& habitacion : Lista(S(20)))
    marca(CampoHabitacion(habitacion, QStringLiteral("uiddsp")).toString(), QStringLiteral("Room ") + habitacion);
  if (conAreas)
    for (const QString& d : Lista(S(23))) marca(d, QStringLiteral("Device ") + d);
  QString r;
  // Each group of eight devices becomes one byte with the lowest device number in the lowest bit,
  // hence the reversal. With n = 16 and devices 1 and 10, the groups 10000000 and 01000000 turn
  // into 01 and 02, giving "0102". Trailing zero bytes are then cut, so a map without devices is
  // empty.
  for (int i = 0; i < bits.size(); i += 8) {
    // The last group can be short when n is not a multiple of 8; padding before the reversal keeps
    // its devices in the low bits.
    QString grupo = bits.mid(i, 8).leftJustified(8, u'0');
    std::reverse(grupo.begin(), grupo.end());
    r += RellenaCerosIzq(BinarioAHex(grupo), 2);
  }
  while (r.endsWith(QLatin1String("00"))) r.chop(2);
  return r;
}

// Writes everything above the access entries and returns the empty detalle element, which the
// caller fills.
tinyxml2::XMLElement* Cabecera(const DatosMaestra& d) {
  Comentario(d.descripcion);
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "tarea", {{"funcion", L("tarjeta")}, {"accion", L("uso")}, {"orden", L("1211")}});
  tinyxml2::XMLElement* cab = Elemento(raiz, "cabecera", {{"refid", d.fichero ? L("file:") : Ajustes().CoreGrabNom}});
  if (d.fichero) {
    Pon(cab, "nomfch", S(25));
    Pon(cab, "texto", d.descripcion);
  }
  for (const auto& [a, v] : std::initializer_list<std::pair<const char*, QString>>{
           {"reint", L("00")}, {"tarpos", L("00")}, {"codemp1", QString::number(Empresa().CodEmpresa1)},
           {"codemp2", QString::number(Empresa().CodEmpresa2)}, {"codtar", d.codtar}, {"sec", d.sec},
           {"codequi", S(9)}, {"grp", L("1")}, {"tusr", d.tusr}, {"fchval", d.fchval}, {"fchcad", d.fchcad},
           {"temotor", L("0")}, {"temotorren", Ajustes().TeMotorRen}, {"seg", L("01")}, {"shortadd", L("0111")}})
    Pon(cab, a, v);
  return Elemento(raiz, "detalle");
}

void Tiempos(tinyxml2::XMLElement* e, const DatosMaestra& d) {
  Pon(e, "fchini", d.fchini);
  Pon(e, "fchfin", d.fchcad);
  const char* nombres[] = {"hi1", "hf1", "hi2", "hf2", "hi3", "hf3"};
  for (int i = 0; i < 6; ++i) Pon(e, nombres[i], d.bandas[i]);
}

// An entry that carries its own function, dates and bands. Callers fill either coddsp or codarea
// and leave the other empty.
void Usa(tinyxml2::XMLElement* regusa, const DatosMaestra& d, const QString& coddsp, const QString& codarea,
         const QString& regconfig) {
  tinyxml2::XMLElement* usa = Elemento(regusa, "usa", {{"coddsp", coddsp}, {"codarea", codarea}, {"fcnon", d.funcionEs}});
  Tiempos(usa, d);
  Pon(usa, "regconfig", regconfig);
}

// The short entry of the large-site form, with no function or dates of its own; reguso carries
// those once for its whole group.
void Uso(tinyxml2::XMLElement* padre, const QString& coddsp, const QString& codarea, const QString& regconfig) {
  Elemento(padre, "uso", {{"coddsp", coddsp}, {"codarea", codarea}, {"regconfig", regconfig}});
}

void MapaEspanol(tinyxml2::XMLElement* detalle, const DatosMaestra& d, bool grande) {
  const QString mapa = Mapa(!grande);
  tinyxml2::XMLElement* regmdv = Elemento(detalle, "regmdv");
  tinyxml2::XMLElement* mdv = Elemento(regmdv, "mdv", {{"fcnon", d.funcionEs}});
  Tiempos(mdv, d);
  Pon(mdv, "inimdv", L("1"));
  // Two hex digits make one byte, so "0102" is announced as 2.
  Pon(mdv, "cntmdv", QString::number(mapa.size() / 2));
  Pon(mdv, "regconfig", d.regconfig);
  Pon(mdv, "secmdv", mapa);
}

// Calcula runs before the first write, but Mapa can still throw once the header exists. That is
// tolerable because GeneraTareaQuilta_ swaps in an empty document when a builder throws.
void MaestraEspanol(bool grande) {
  const DatosMaestra d = Calcula();
  tinyxml2::XMLElement* detalle = Cabecera(d);
  tinyxml2::XMLElement* regusa = Elemento(detalle, "regusa");
  if (!S(26).isEmpty()) {
    Usa(regusa, d, S(26), QString(), d.regconfig);
    return;
  }
  tinyxml2::XMLElement* reguso = nullptr;
  if (Modo(d, 0)) {
    const QStringList zonas = Zonas();
    if (!grande) {
      for (const QString& z : zonas) Usa(regusa, d, QString(), z, d.regconfig);
    } else if (!zonas.isEmpty()) {
      reguso = Elemento(detalle, "reguso", {{"fcnon", d.funcionEs}, {"fchini", d.fchini}, {"fchfin", d.fchcad}});
      for (const QString& z : zonas) {
        // A zone enters the large form only if at least one room lies in one of its zone and floor
        // pairs.
        const Recordset habitaciones = ConsultaBD::Lee(
            QStringLiteral("SELECT COUNT(*) FROM habitacion h JOIN quiltazonas q ON h.zona = q.zoncod AND "
                           "h.piso = q.piscod WHERE q.quiltazoncod = ?"),
            {z});
        if (!habitaciones.Eof() && habitaciones.Campo(0).toLongLong() > 0) Uso(reguso, QString(), z, d.regconfig);
      }
    }
  }
  if (Modo(d, 2))
    for (const QString& p : Pisos()) Usa(regusa, d, QString(), p, d.regconfig);
  if (NoModo(d, 1)) {
    for (const QString& x : Lista(S(23))) {
      if (grande) {
        // reguso exists only in mode 0 with at least one zone; otherwise the entry hangs from
        // regusa.
        Uso(reguso ? reguso : regusa, x, QString(), L("0000"));
        continue;
      }
      // The normal form writes only those slot 23 devices that the areas table marks as type "C",
      // with no option bits set.
      const QVariant tipo =
          BuscaValor(QStringLiteral("areas"), QStringLiteral("uiddsp"), NumeroEstricto(x), QStringLiteral("tipodispositivo"));
      if (tipo.toString() == u"C") Usa(regusa, d, x, QString(), L("0000"));
    }
  }
  if (Modo(d, 1)) MapaEspanol(detalle, d, grande);
}

}  // namespace

void TareaMaestra() { MaestraEspanol(false); }
void TareaMaestraGrande() { MaestraEspanol(true); }

void TareaMaestra_V2() {
  const DatosMaestra d = Calcula();
  // Every list of the card is read before anything is written.
  QString mapa;
  QStringList zonas, pisos;
  if (S(26).isEmpty()) {
    if (Modo(d, 1)) mapa = MascaraDispositivos(S(20), S(23));
    if (Modo(d, 0)) zonas = Zonas();
    if (Modo(d, 2)) pisos = Pisos();
  }
  QStringList lista;
  // A non-empty list needs at least seven entries, since index 6 is read below.
  if (d.fichero && !S(32).isEmpty()) lista = ListaAlmacen(S(33), 6);

  Comentario(d.descripcion);
  tinyxml2::XMLElement* raiz = Raiz();
  Elemento(raiz, "task", {{"company", L("EMP001")}, {"encoder", d.fichero ? L("db:") : Ajustes().CoreGrabNom},
                          {"channel", d.fichero ? L("02") : L("01")}, {"mode", L("p")}, {"function", L("access")},
                          {"action", L("use")}, {"order", L("1232")}});
  if (d.fichero) {
    if (!lista.isEmpty())
      Elemento(raiz, "store", {{"usr", S(9)}, {"tsk", lista[0]}, {"subtsk", lista[1]}, {"title", lista[2]},
                               {"desc", lista[2]}, {"keytype", lista[4]}, {"opc", lista[6]}, {"keycode", QString()},
                               {"sts", lista[5]}, {"tmcom", L("10")}});
    else
      Elemento(raiz, "store", {{"usr", S(9)}, {"tsk", S(9)}, {"subtsk", QString()}, {"keytype", L("2")}, {"opc", L("3")},
                               {"keycode", QString()}, {"title", d.descripcion}, {"desc", d.descripcion},
                               {"sts", L("1")}, {"tmcom", L("10")}});
  }
  Elemento(raiz, "head", {{"codtar", d.codtar}, {"sec", d.sec}, {"fchval", d.fchval}, {"fchcad", d.fchcad},
                          {"seg", L("01")}, {"af", L("1")}, {"codequi", S(9)}, {"grp", L("1")}, {"tusr", d.tusr},
                          {"fcn", d.funcionEn}, {"regcfg0", d.regcfg0}, {"regcfg1", d.regcfg1},
                          {"temotor", L("0")}, {"temotorren", Ajustes().TeMotorRen}});
  tinyxml2::XMLElement* body = Elemento(raiz, "body");
  tinyxml2::XMLElement* regusg = nullptr;
  // This condition must cover each path that calls usg, which writes under regusg without a null
  // check. In mode 1 or with no mode, zonas and pisos stay empty and NoModo blocks the device
  // loop, so usg is reached only through slot 26.
  if ((d.modo && *d.modo != 1) || !S(26).isEmpty()) {
    regusg = Elemento(body, "regusg");
    Tiempos(regusg, d);
  }
  auto usg = [&](const QString& coddsp, const QString& codarea, const QString& c0, const QString& c1) {
    Elemento(regusg, "usg", {{"coddsp", coddsp}, {"codarea", codarea}, {"fcn", d.funcionEn}, {"regcfg0", c0},
                             {"regcfg1", c1}});
  };
  if (!S(26).isEmpty()) {
    usg(S(26), QString(), d.regcfg0, d.regcfg1);
    return;
  }
  for (const QString& z : zonas) usg(QString(), z, d.regcfg0, d.regcfg1);
  if (Modo(d, 1)) {
    tinyxml2::XMLElement* regmdv = Elemento(body, "regmdv");
    // The map is cut into pieces of 50 hex digits, that is 25 bytes or 200 devices. The step must
    // stay even so that no byte is split.
    for (int p = 0; p < mapa.size(); p += 50) {
      tinyxml2::XMLElement* mdv = Elemento(regmdv, "mdv", {{"fcn", d.funcionEn}});
      Tiempos(mdv, d);
      Pon(mdv, "regcfg0", d.regcfg0);
      Pon(mdv, "regcfg1", d.regcfg1);
      // The number of the first device in the piece, counted from 1: p = 0 gives 1, p = 50 gives
      // 201, p = 100 gives 401.
      Pon(mdv, "inimdv", QString::number(p / 2 * 8 + 1));
      Pon(mdv, "secmdv", mapa.mid(p, 50));
    }
  }
  for (const QString& p : pisos) usg(QString(), p, d.regcfg0, d.regcfg1);
  // In mode 1 the slot 23 devices are already part of the bitmap, so they are listed separately
  // only in the other modes.
  if (NoModo(d, 1))
    for (const QString& x : Lista(S(23))) usg(x, QString(), L("00"), L("00"));
}
