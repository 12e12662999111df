#include "pmslink/PeticionesPMS.h"

#include "lockdb/CadenasAreas.h"
#include "lockdb/Idiomas.h"
#include "pmslink/RegistrosZR.h"
#include "pmslink/api/LimiteTarjetas.h"
#include "pmslink/api/clsPrincipal.h"
#include "pmslink/records/MascaraTrafico.h"
#include "pmslink/records/NumerosPMS.h"
#include "pmslink/records/RegistrosLink.h"
#include "pmslink/records/TiposRegistro.h"
#include "shared/CaracteresControl.h"
#include "shared/CarpetaPrograma.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/MascaraPistas.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kTarjetaUsuario = QStringLiteral("Fidelio_TarjetaUsuario");

bool SoloDigitos(QStringView texto) {
  if (texto.isEmpty()) return false;
  for (QChar c : texto) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

RtError NoEsFechaHora(const QString& valor) {
  return RtError(Errores::TiposNoCoinciden, QStringLiteral("Type mismatch: ") + EnmascaraPistas(valor));
}

// TI: hours and minutes from the first four characters, rolling over past midnight.
QString HoraPMS(const QString& valor) {
  if (valor.size() < 4 || !SoloDigitos(QStringView(valor).left(4))) throw NoEsFechaHora(valor);
  const int minutos = (valor.left(2).toInt() * 60 + valor.mid(2, 2).toInt()) % (24 * 60);
  return QStringLiteral("%1%2").arg(minutos / 60, 2, 10, QChar(u'0')).arg(minutos % 60, 2, 10, QChar(u'0'));
}

// DT: a time of day written hh:mm (seconds allowed); hhmm is taken too.
QString HoraSalidaPMS(const QString& valor) {
  static const QRegularExpression conPuntos(QStringLiteral(R"(^\s*(\d{1,2}):(\d{2})(:\d{2})?\s*$)"));
  static const QRegularExpression seguida(QStringLiteral(R"(^\s*(\d{2})(\d{2})\s*$)"));
  QRegularExpressionMatch m = conPuntos.match(valor);
  if (!m.hasMatch()) m = seguida.match(valor);
  if (!m.hasMatch()) throw NoEsFechaHora(valor);
  const int horas = m.captured(1).toInt();
  const int minutos = m.captured(2).toInt();
  if (horas > 23 || minutos > 59) throw NoEsFechaHora(valor);
  return QStringLiteral("%1%2").arg(horas, 2, 10, QChar(u'0')).arg(minutos, 2, 10, QChar(u'0'));
}

// The answer of each queued record type that is built from the record.
// The card requests also give how many cards they made; the others leave it at -1.
using Respuesta = QString (*)(const QString&, int*);
template <QString (*Lectura)(const QString&)>
QString SinTarjetas(const QString& cuerpo, int*) {
  return Lectura(cuerpo);
}
Respuesta RespuestaDeTipo(const TipoRegistro& fila) {
  static const struct {
    const char* tipo;
    Respuesta responde;
  } respuestas[] = {{"KR", Fidelio_TarjetaUsuario},
                    {"KD", SinTarjetas<Fidelio_RegistroKD>},
                    {"ZRHU", Habitalis_TarjetaUsuario},
                    {"ZRLH", SinTarjetas<Habitalis_LeeHabitacion>},
                    {"ZRLT", SinTarjetas<Habitalis_LeeTarjeta>}};
  for (const auto& r : respuestas)
    if (qstrcmp(r.tipo, fila.tipo) == 0) return r.responde;
  return nullptr;
}

template <typename F>
void Lee(F&& conversion) {
  LeeCampo(kTarjetaUsuario, std::forward<F>(conversion));
}

QString TextoEstado(const ResultadoPeticion& resultado, QString* as) {
  const qint16 estado = resultado.estado;
  struct Fila {
    qint16 estado;
    const char* as;
    int texto;  // language text number, 0 for a fixed text
    const char* fijo;
  };
  static const Fila filas[] = {
      {0, "OK", 1003, nullptr}, {1, "RY", 1004, nullptr}, {2, "OK", 1005, nullptr},
      {3, "RY", 1006, nullptr}, {4, "UR", 1007, nullptr}, {5, "UR", 1008, nullptr},
      {20, "UR", 1009, nullptr}, {22, "UR", 1010, nullptr},
      {26, "UR", 0, "Time Out: No key pressed"}, {27, "UR", 0, "Lost connection to database"},
      {28, "UR", 0, "User has pressed Cancel"},
  };
  for (const Fila& f : filas) {
    if (f.estado != estado) continue;
    *as = QString::fromLatin1(f.as);
    if (f.fijo != nullptr) return QString::fromLatin1(f.fijo);
    // The answer goes out even when the translations cannot give its text.
    QString texto;
    Lee([&] { texto = TextoIdioma(f.texto); });
    return texto;
  }
  *as = QStringLiteral("UR");
  // A request that says in words what became of its cards needs no error code before them.
  if (!resultado.palabras.isEmpty()) return QString();
  const ErrorPeticion& e = resultado.error;
  return (e.procedimiento.left(20) + e.numero + e.texto).left(40);
}

}  // namespace

PeticionKR LeeCamposKR(const QString& cuerpo) {
  PeticionKR p;
  QString opciones(32, u'0');
  qsizetype inicio = 3;
  for (qsizetype fin = cuerpo.indexOf(u'|', inicio); fin >= 0; fin = cuerpo.indexOf(u'|', inicio)) {
    const QString campo = cuerpo.mid(inicio, fin - inicio);
    inicio = fin + 1;
    const QString id = campo.left(2).toUpper();
    const QString valor = campo.mid(2);
    if (id == u"RN") {
      p.RoomNo = valor;
    } else if (id == u"GA" || id == u"GD") {
      try {
        (id == u"GA" ? p.DateIn : p.DateOut) = FechaPMS(valor);
      } catch (...) {
        if (p.FechaIlegible.isEmpty())
          p.FechaIlegible = EnmascaraPistas(campo.left(2) + valor) + QStringLiteral(" is no date (yymmdd)");
      }
    } else if (id == u"TI") {
      Lee([&] { p.TimeIn = HoraPMS(valor); });
    } else if (id == u"DT") {
      Lee([&] { p.TimeOut = HoraSalidaPMS(valor); });
    } else if (id == u"KO") {
      p.HayKO = true;
      for (qsizetype j = 0; j < qMin<qsizetype>(valor.size(), 32); ++j) {
        if (valor[j] == u'1') opciones[j] = u'1';
      }
    } else if (id == u"K#") {
      if (const auto n = NumeroDeTexto(valor)) p.TarjetasPedidas = std::nearbyint(*n);
      Lee([&] { p.CardQty = Entero16DeTexto(valor); });
    } else if (id == u"KC") {
      p.TextoKC = valor;
      Lee([&] { p.ReaderNo = Entero16DeTexto(valor); });
    } else if (id == u"$2") {
      p.Track2 = valor;
    } else if (id == u"KT") {
      p.SeqMode = valor == u"N" ? QStringLiteral("N") : QStringLiteral("C");
    } else if (id == u"WS") {
      p.UserHost = valor;
    } else if (id == u"G#") {
      p.Reserva = valor;
    }
  }
  if (p.HayKO) p.CommonDoors = opciones;
  return p;
}

QString RegistroKA(const ResultadoPeticion& resultado, const PeticionKR& p) {
  QString as;
  QString texto = TextoEstado(resultado, &as);
  const QString& palabras = resultado.palabras;
  if (!palabras.isEmpty()) {
    if (resultado.solas || texto.isEmpty())
      texto = DichoPeticion{resultado.estado, palabras, true}.Frase();
    else
      texto += QStringLiteral(": ") + palabras;
  }
  // The text quotes what the program read (a file's error, a folder's name, a field): no
  // separator, frame byte or line break of it may break the record.
  texto = ControlesEnBlanco(texto).replace(u'|', u' ');
  const QString codigo = QString::number(resultado.estado).rightJustified(4, u'0').right(4);
  QString cuerpo = QStringLiteral("KA|AS") + as + QStringLiteral("|CT") + codigo + u' ' + texto +
                   QStringLiteral("|KC") + p.TextoKC + QStringLiteral("|WS") + p.UserHost + QStringLiteral("|G#") +
                   p.Reserva + u'|';
  if (!resultado.uid.isEmpty() && p.CardQty == 1) cuerpo += QStringLiteral("$2") + resultado.uid + u'|';
  return Enmarca(cuerpo + CamposFechaHora(Ahora()));
}

QString Fidelio_TarjetaUsuario(const QString& cuerpo, int* hechas) {
  if (hechas != nullptr) *hechas = 0;
  // The answer tells the errors of this request only.
  EstadoPrograma& e = Estado();
  e.ErrorUltimoNumero.clear();
  e.ErrorUltimoTexto.clear();
  e.ErrorUltimoProcedimiento.clear();
  // A call that cannot be made is a failure, never the success the status starts at.
  const auto fallida = [] {
    const RtError e = CapturaError();
    GrabaError(kTarjetaUsuario, e);
    DesenlacePeticion desenlace;
    desenlace.parada = DesenlacePeticion::Parada::FalloInterno;
    desenlace.porque = PalabrasDeError(e);
    ResultadoPeticion r;
    r.Dice(desenlace);
    r.error = UltimoErrorRegistrado();
    return r;
  };
  std::unique_ptr<clsPrincipal> api;
  ResultadoPeticion inicio;
  try {
    api = CreaPrincipal();
    // The settings are read before any field is: the two-digit years, the card limit and
    // the room's doors below and the card operation all see the same reading.
    inicio = api->IniciaPeticion(QStringLiteral("TarjetaUsuario"));
  } catch (...) {
    inicio = fallida();
  }
  PeticionKR p = LeeCamposKR(cuerpo);
  if (inicio.estado != EstadoPeticion::Hecho) return RegistroKA(inicio, p);
  // Refused here already, so that the answer names the record's own field.
  const QString motivo = MotivoRechazoTarjetas(p.TarjetasPedidas, QStringLiteral("K#"));
  if (!motivo.isEmpty()) {
    GrabaError(kTarjetaUsuario, RtError(Errores::LlamadaNoValida, QStringLiteral("Card count refused: ") + motivo));
    DesenlacePeticion desenlace;
    desenlace.parada = DesenlacePeticion::Parada::CantidadRechazada;
    desenlace.porque = motivo;
    ResultadoPeticion rechazo;
    rechazo.Dice(desenlace);
    return RegistroKA(rechazo, p);
  }
  // A date that is none would fail the card operation with an engine's words: named here.
  if (!p.FechaIlegible.isEmpty()) {
    GrabaError(kTarjetaUsuario, RtError(Errores::TiposNoCoinciden, QStringLiteral("Request refused: ") + p.FechaIlegible));
    DesenlacePeticion desenlace;
    desenlace.parada = DesenlacePeticion::Parada::DatosRechazados;
    desenlace.porque = p.FechaIlegible;
    ResultadoPeticion rechazo;
    rechazo.Dice(desenlace);
    return RegistroKA(rechazo, p);
  }
  if (!p.HayKO) Lee([&] { p.CommonDoors = Areas_Habitacion(p.RoomNo); });

  ResultadoPeticion resultado;
  try {
    DatosPeticionHuesped datos;
    datos.RoomNo = p.RoomNo;
    datos.DateIn = p.DateIn, datos.TimeIn = p.TimeIn, datos.DateOut = p.DateOut, datos.TimeOut = p.TimeOut;
    datos.CommonDoors = p.CommonDoors;
    datos.CardQty = p.CardQty, datos.ReaderNo = p.ReaderNo;
    datos.Track2 = p.Track2, datos.SeqMode = p.SeqMode;
    datos.ShowMessage = ExisteFichero(RutaPrograma(QStringLiteral("nomsg.txt"))) ? QStringLiteral("0")
                                                                                : QStringLiteral("1");
    datos.UserHost = p.UserHost;
    resultado = api->GuestCard(datos);
  } catch (...) {
    resultado = fallida();
  }
  if (hechas != nullptr) *hechas = resultado.hechas;
  return RegistroKA(resultado, p);
}

QString Fidelio_RegistroKD(const QString& cuerpo) {
  QString respuesta = QStringLiteral("KA|ASOK|CTSuccess|");
  for (const char* id : {"KC", "WS", "G#"}) {
    try {
      const QString valor = ValorCampo(cuerpo, QString::fromLatin1(id));
      if (!valor.isEmpty()) respuesta += QString::fromLatin1(id) + valor + u'|';
    } catch (...) {
      GrabaError(QStringLiteral("Fidelio_RegistroKD"), CapturaError());
    }
  }
  return Enmarca(respuesta + CamposFechaHora(Ahora()));
}

QString RespuestaPeticion(const QString& cuerpo) { return RespondePeticion(cuerpo).registro; }

QString DescribePeticion(const QString& cuerpo) {
  // Masked as its arrival is in the traffic log: a four-letter record's track and card image
  // by their places, whatever they hold.
  QString texto = MascaraRegistroEnviado(cuerpo);
  QString habitacion, kc;
  const QString tipo = cuerpo.left(4).toUpper();
  if (tipo.startsWith(QLatin1String("KR|"))) {
    // The fields as the request read them (the last of a repeated id), without reading
    // the others again: their errors were logged once already.
    habitacion = QStringLiteral("0");
    const QStringList campos = cuerpo.mid(3).section(u'|', 0, -2).split(u'|');
    for (const QString& campo : campos) {
      if (campo.left(2).toUpper() == u"RN") habitacion = campo.mid(2);
      if (campo.left(2).toUpper() == u"KC") kc = campo.mid(2);
    }
  } else if (tipo == QLatin1String("ZRHU")) {
    habitacion = CamposZR(cuerpo).value(0);
  } else {
    return texto;
  }
  texto += QStringLiteral(" (room ") + EnmascaraPistas(habitacion);
  if (tipo.startsWith(QLatin1String("KR|"))) texto += QStringLiteral(", KC ") + EnmascaraPistas(kc);
  return texto + u')';
}

RespuestaPMS RespondePeticion(const QString& cuerpo) {
  // The third character tells the record families apart: "|" after a two-letter type,
  // whose letters are compared exactly; the maker's four letters are read in upper case.
  const bool cuatroLetras = cuerpo.mid(2, 1) != u"|";
  const TipoRegistro* fila = TipoDeCuerpo(cuerpo);
  // An unknown four-letter record gets no answer; any other record comes back as it came.
  if (fila == nullptr || !VaALaCola(*fila)) return {cuatroLetras ? QString() : cuerpo};
  if (fila->respuestaFija != nullptr) return {Enmarca(QString::fromLatin1(fila->respuestaFija))};
  if (const auto responde = RespuestaDeTipo(*fila)) {
    RespuestaPMS r;
    r.registro = responde(cuerpo, &r.hechas);
    return r;
  }
  return {cuatroLetras ? QString() : cuerpo};
}
