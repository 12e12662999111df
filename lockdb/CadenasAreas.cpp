#include "lockdb/CadenasAreas.h"

#include "lockdb/AjustesSitio.h"
#include "lockdb/AyudasGenericasBD.h"
#include "lockdb/ConsultaBD.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QSet>

#include <algorithm>

using namespace ConsultaBD;

namespace {

// The field's bits as a number whose least significant bit is the first character.
QString HexDeCampo(QString bits) {
  std::reverse(bits.begin(), bits.end());
  return BinarioAHex(bits);
}

QChar Caracter(const QString& texto, qsizetype posicion) {
  return posicion >= 1 && posicion <= texto.size() ? texto.at(posicion - 1) : u'0';
}

}  // namespace

QString Areas_Habitacion(const QString& habitacion) {
  const QString hab = FormatoHabitacion(habitacion);
  QSet<QString> propias;
  // The site's configuration of rooms, areas and lifts is kept for the request.
  for (Recordset rs = LeeConservada(QStringLiteral("SELECT codare, tipodispkey FROM areashabitacion WHERE numhab = ?"),
                                    {hab});
       !rs.Eof(); rs.MoveNext())
    propias.insert(rs.Campo(1).toString() + u'|' + rs.Campo(0).toString());
  // The text is laid out as Mascara_Areas and Lista_Ascensores read it: the common areas
  // of key kind L, then those of kind C, each by code; private areas are not common doors
  // and take no position. Kind C first would hand the room's C doors to the L field.
  QString texto;
  for (Recordset rs = LeeConservada(QStringLiteral("SELECT tipodispkey, codigo FROM areas WHERE privateroom = 0 AND "
                                                   "tipodispkey IN ('L', 'C') ORDER BY tipodispkey DESC, codigo"));
       !rs.Eof(); rs.MoveNext()) {
    const QString clave = Texto(rs.Campo(0), QStringLiteral("Areas_Habitacion")) + u'|' +
                          Texto(rs.Campo(1), QStringLiteral("Areas_Habitacion"));
    texto += propias.contains(clave) ? u'1' : u'0';
  }
  return texto;
}

QString Mascara_Areas(const QString& acceso) {
  const int nC = Ajustes().NumAreasComunesC;
  const int nL = Ajustes().NumAreasComunesL;
  constexpr int wL = 9;
  const int wC = std::max(Ajustes().BitsAreasC, 0);
  const QString bitsL = nL > 0 ? (acceso.left(nL) + QString(wL, u'0')).left(wL) : QString(wL, u'0');
  const QString bitsC = nC > 0 ? (acceso.mid(nL) + QString(wC, u'0')).left(wC) : QString(wC, u'0');
  QString mascaraC = bitsC.isEmpty() ? QString() : HexDeCampo(bitsC);
  NormalizaCeros(mascaraC, 8);
  if (mascaraC.isEmpty()) mascaraC = QStringLiteral("00000000");
  const QString mascaraL = RellenaCerosIzq(HexDeCampo(bitsL), 3);
  return mascaraC + u' ' + mascaraL;
}

QString Lista_Areas(const QString& acceso) {
  QStringList uids;
  for (Recordset rs = LeeConservada(QStringLiteral(
           "SELECT tipodispkey, codigo, descripcion, privateroom, piso, uiddsp FROM areas "
           "ORDER BY tipodispkey DESC, codigo ASC"));
       !rs.Eof(); rs.MoveNext()) {
    const qint64 codigo = Entero16(rs.Campo(1), QStringLiteral("Lista_Areas"));
    if (Caracter(acceso, codigo + 1) == u'1') {
      const QVariant uid = rs.Campo(5);
      if (uid.isNull()) throw ErrorEstandar(Errores::UsoNoValidoDeNull, QStringLiteral("Lista_Areas"));
      uids << QString::number(uid.toLongLong());
    }
  }
  return uids.join(u' ');
}

QString Lista_Ascensores(const QString& acceso) {
  const int p = Cuenta_Pisos();
  const int inicio = Ajustes().NumAreasComunesC + Ajustes().NumAreasComunesL;
  const QString resto = acceso.mid(inicio);
  QStringList partes;
  int i = 0;
  for (Recordset rs = LeeConservada(QStringLiteral("SELECT codigo FROM ascensores ORDER BY codigo")); !rs.Eof();
       rs.MoveNext(), ++i) {
    const qint16 codigo = Entero16(rs.Campo(0), QStringLiteral("Lista_Ascensores"));
    const QString grupo = RellenaCerosDer(resto.mid(static_cast<qsizetype>(i) * p, p), p);
    partes << RellenaCerosIzq(QString::number(codigo), 2) + grupo;
  }
  return partes.join(u' ');
}
