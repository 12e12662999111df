/*
 * Room numbers are formatted from the settings alone, while the lift helpers query table
 * ascensores and turn a missing value into a default or an empty text. The settings must be loaded
 * first: a HabitacionLong still at zero gives an empty room.
 */
#include "lockdb/AyudasGenericasBD.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/ConsultaBD.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Generales.h"
#include "shared/Utilidades.h"

#include <cmath>

QString FormatoHabitacion(const QString& habitacion) {
  if (habitacion.startsWith(u'*')) return habitacion;
  const int ancho = Ajustes().HabitacionLong;
  bool numero = false;
  habitacion.trimmed().toDouble(&numero);
  QString t = numero ? habitacion.trimmed() : QStringLiteral("0");
  // The cut comes before the rounding: with width 4, 12345.6 becomes 45.6, then 46, and ends as
  // 0046.
  if (t.size() > ancho) t = t.right(ancho);
  if (ancho == 0) return QString();
  bool ok = false;
  const double v = t.toDouble(&ok);
  // The cut can leave a text that is no number: with width 2, 1e5 becomes e5 and gives 00.
  const long long n = ok ? std::llround(v) : 0;
  const QString cifras = QString::number(n < 0 ? -n : n).rightJustified(ancho, u'0');
  return n < 0 ? u'-' + cifras : cifras;
}

QString DireccionBaseAscensores() {
  const bool libreria = ModoLibreria();
  int base = Ajustes().SectorAscensor * 4 + 2;
  QString defecto = QString::number(base, 16).toUpper() + u'0';
  // Sector 3 gives E0, and DF in the library.
  if (libreria) defecto = QString::number(defecto.toInt(nullptr, 16) - 1, 16).toUpper();
  const QVariant v = ConsultaBD::ValorConservado(libreria ? QStringLiteral("SELECT Max(pladirfin) FROM ascensores")
                                                          : QStringLiteral("SELECT Max(pladirini) FROM ascensores"));
  const QString maximo = TextoNz(v);
  return maximo.isEmpty() ? defecto : maximo;
}

bool MostrarAvisosVyn() { return ModoLibreria() && CarpetaDeProyecto(CarpetaPrograma()); }

QString PisosActivosAscensor(qint16 ascensor) {
  const QVariant v =
      ConsultaBD::Valor(QStringLiteral("SELECT pisosactivos FROM ascensores WHERE codigo = ?"), {ascensor});
  return TextoNz(v);
}
