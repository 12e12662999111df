/*
 * Starts each card image build and supplies the field encodings that go into it.
 * Genera_CadenaTarjeta empties the buffers, takes a new serial and runs the builder that
 * DatosCodigo gives for slot 8 of CamposTarjeta. The buffers belong to the current apartment, so
 * each build there replaces the image of the one before. Apart from CampoNumero, the helpers that
 * parse text raise an error when it does not convert.
 */
#include "issuing/CadenaTarjeta.h"

#include "issuing/CamposTarjeta.h"
#include "issuing/CodigosTarjeta.h"
#include "issuing/ContadorRF.h"
#include "shared/Apartamento.h"
#include "shared/FechaHora.h"
#include "shared/RtError.h"

#include <cmath>

namespace {
// The image buffers of the current apartment.
struct BuffersApartamento {
  BuffersTarjeta buffers;
};

BuffersApartamento& Modulo() { return DeApartamento<BuffersApartamento>(); }

QString DosCifras(int valor) { return QStringLiteral("%1").arg(valor, 2, 10, QLatin1Char('0')); }
}  // namespace

BuffersTarjeta& Buffers() { return Modulo().buffers; }

void ReiniciaBuffers() { Modulo().buffers = BuffersTarjeta{}; }

void Genera_CadenaTarjeta() {
  // The serial is not cleared: the next step replaces it, and keeps it if that fails.
  const QString serie = Modulo().buffers.SerieTarjeta;
  // Emptied before the serial is requested: if the counter fails, nothing of the previous card's
  // image is left except its serial.
  Modulo().buffers = BuffersTarjeta{};
  Modulo().buffers.SerieTarjeta = serie;
  Modulo().buffers.SerieTarjeta = IncrementaContadorRF();

  // The class of the code builds its image; a code without one leaves every buffer empty.
  if (const auto genera = DatosCodigo(CamposTarjeta[8]).genera) genera();
}

// Ten bytes, minutes first and the year cut to two digits: 5 March 2024 at 14:07 gives "07 14 05
// 03 24 ".
QString BloqueValidez(const QDateTime& inicio, const QDateTime& fin) {
  QString r;
  for (const QDateTime& d : {inicio, fin}) {
    r += DosCifras(d.time().minute()) + u' ' + DosCifras(d.time().hour()) + u' ' + DosCifras(d.date().day()) + u' ' +
         DosCifras(d.date().month()) + u' ' + DosCifras(d.date().year() % 100) + u' ';
  }
  return r;
}

// Same ten-byte length as BloqueValidez, so either one fits the same place in a record.
QString BloqueValidezSinLimite() { return QStringLiteral("00 00 00 00 00 99 99 99 99 99 "); }

QDateTime FechaHoraCampo(const QString& fecha, const QString& hora) {
  const QStringList f = fecha.trimmed().split(u'/');
  const QStringList h = hora.trimmed().split(u':');
  // The date needs exactly three parts; the time needs two, and a third one (seconds) is ignored.
  if (f.size() != 3 || h.size() < 2)
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a date and time: ") + fecha + u' ' + hora,
                  QStringLiteral("Genera_CadenaTarjeta"));
  const QString origen = QStringLiteral("Genera_CadenaTarjeta");
  int anio = CampoNumerico(f[2], origen);
  if (f[2].trimmed().size() <= 2) anio = AnioDeDosCifras(anio);
  const QDate dia(anio, CampoNumerico(f[1], origen), CampoNumerico(f[0], origen));
  const QTime momento(CampoNumerico(h[0], origen), CampoNumerico(h[1], origen));
  // Catches numbers that parse but name no real moment, such as 31/02 or 25:00.
  if (!dia.isValid() || !momento.isValid())
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a date and time: ") + fecha + u' ' + hora, origen);
  return QDateTime(dia, momento);
}

QString CampoDecimalPares(const QString& numero, int bytes) {
  bool ok = false;
  const qlonglong valor = std::llround(numero.trimmed().isEmpty() ? 0.0 : numero.trimmed().toDouble(&ok));
  if (!numero.trimmed().isEmpty() && !ok)
    throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a number: ") + numero, QStringLiteral("Genera_CadenaTarjeta"));
  // Padding to the full width keeps the pairs aligned: 101 in three bytes becomes "000101", then
  // "00 01 01 ". Seven digits would not fit there and raise the overflow error, as does a negative
  // number.
  const QString cifras = QString::number(valor).rightJustified(bytes * 2, u'0');
  if (valor < 0 || cifras.size() > bytes * 2)
    throw ErrorEstandar(Errores::Desbordamiento, QStringLiteral("Genera_CadenaTarjeta"));
  QString r;
  for (int i = 0; i < cifras.size(); i += 2) r += cifras.mid(i, 2) + u' ';
  return r;
}

bool CampoVerdadero(const QString& valor) {
  const QString v = valor.trimmed();
  if (v.isEmpty() || v.compare(u"False", Qt::CaseInsensitive) == 0) return false;
  if (v.compare(u"True", Qt::CaseInsensitive) == 0) return true;
  bool ok = false;
  const double n = v.toDouble(&ok);
  if (!ok) throw RtError(Errores::TiposNoCoinciden, QStringLiteral("Not a truth value: ") + valor, QStringLiteral("Genera_CadenaTarjeta"));
  return n != 0;
}

double CampoNumero(const QString& valor) {
  // Like Val: the number the text starts with, 0 when there is none.
  QString v = valor.trimmed();
  // The scan stops at the first character that cannot continue the number: "12abc" gives 12, "abc"
  // gives 0.
  int fin = 0;
  while (fin < v.size() && (v[fin].isDigit() || (fin == 0 && (v[fin] == u'-' || v[fin] == u'+')) || v[fin] == u'.')) ++fin;
  return v.left(fin).toDouble();
}
