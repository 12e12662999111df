// Fuzz target of the record cutter, the field readers and the log masking: any bytes, cut
// into arrivals at places the input itself chooses, must give records without STX or ETX
// within the bound, every reader must answer each record with one well-framed answer (or
// none) without crashing, and the logged copies keep every frame and field separator and
// no run of four characters of any track (a "$2" value or a value of a track's shape), of
// the stream or of an answer. Built with
// libFuzzer under clang (scripts/fuzz); the test binary replays the saved corpus through
// the same function.

#include "pmslink/PeticionesPMS.h"
#include "pmslink/RegistrosZR.h"
#include "pmslink/api/clsPrincipal.h"
#include "pmslink/records/CortadorRegistros.h"
#include "pmslink/records/MascaraTrafico.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/Ansi.h"
#include "shared/MascaraPistas.h"
#include "shared/RtError.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The card operation answers at once: only the reading and answering is under test.
class SinOperacion final : public clsPrincipal {
 public:
  ResultadoPeticion IniciaPeticion(const QString&) override {
    ResultadoPeticion r;
    r.estado = EstadoPeticion::Hecho;
    return r;
  }
  ResultadoPeticion GuestCard(DatosPeticionHuesped& p) override {
    p.UIDCard = QStringLiteral("04A1B2C3");
    ResultadoPeticion r;
    r.estado = EstadoPeticion::Hecho;
    r.uid = p.UIDCard;
    return r;
  }
  qint16 InterZR2_ReadRoom(qint16&, QString&, QString&, QString&, QString&, QString&, QString&, QString&,
                           QString&) override {
    return 0;
  }
  qint16 InterZR2_ReadCard(qint16&, qint16&, qint16&, QString&, QString&, QString&, QString&, QString&, QString&,
                           QString&, QString&, QString&, QString&, QString&) override {
    return 0;
  }
};

void Comprueba(bool condicion) {
  if (!condicion) std::abort();
}

bool SinMarcas(const QString& texto) { return !texto.contains(QChar(STX)) && !texto.contains(QChar(ETX)); }

// A masked copy has the frames and separators of the original.
void CompruebaMascara(const QString& original, const QString& copia) {
  for (const QChar c : {QChar(STX), QChar(ETX), QChar(u'|')}) Comprueba(original.count(c) == copia.count(c));
}

// The oracle of the track mask: a track (a "$2" value, or a value shaped like a track, as
// InicioPistaOculta finds them, past its sentinels) runs to the next "|" or frame byte. No four characters in
// a row of one may reach the log unless the same four stand in the original outside every
// such value (a room "0101" and a track "$20101" both show "0101"); the log's masks are
// taken out first, so that text beside a mask makes no false match. A mask may stand beside
// stars the stream itself sent ("12***" then a mask): the whole run of stars that holds one
// is taken out, since which of its stars are the mask's cannot be told.
QString SinMascaras(const QString& registro, QChar aparte) {
  const qsizetype largo = qsizetype(sizeof kMascaraPista) - 1;
  QString claro;
  for (qsizetype i = 0; i < registro.size();) {
    qsizetype fin = i;
    while (fin < registro.size() && registro[fin] == u'*') ++fin;
    if (fin - i >= largo) {
      claro += aparte;
    } else {
      claro += QStringView(registro).mid(i, qMax<qsizetype>(fin - i, 1));
    }
    i = qMax(fin, i + 1);
  }
  return claro;
}

// Whether t[i] is the second character of a name in an LR's field list that is a list so
// far ("FLK#KCA0…"): the traffic mask shows a name as it comes, and learns only from the
// character after it that its digit began a card number. That digit alone may show.
bool SegundoDeNombreEnLista(const char16_t* t, qsizetype i) {
  qsizetype campo = i;
  while (campo > 0 && !TerminaValor(t[campo - 1])) --campo;
  if (campo == 0 || t[campo - 1] != u'|' || i - campo < 3 || (i - campo) % 2 != 1) return false;
  if (t[campo] != u'F' || t[campo + 1] != u'L') return false;
  for (qsizetype k = campo + 2; k < i; k += 2)
    if (!EsNombreCampo(t[k], t[k + 1])) return false;
  qsizetype registro = campo - 1;
  while (registro > 0 && t[registro - 1] != 2 && t[registro - 1] != 3) --registro;
  qsizetype barra = registro;
  while (t[barra] != u'|') ++barra;
  return AbreListaCampos(registro > 0 ? t[registro - 1] : 0, QStringView(t + registro, barra - registro));
}

void CompruebaPistasOcultas(const QString& original, const QString& registro) {
  // U+FFFF: no byte of the stream reads as it.
  const QChar aparte(0xFFFF);
  const QString claro = SinMascaras(registro, aparte);
  QString fuera = original;
  std::vector<std::pair<qsizetype, qsizetype>> valores;
  const auto* t = reinterpret_cast<const char16_t*>(original.constData());
  const qsizetype n = original.size();
  for (qsizetype i = 0; i < n; ++i) {
    qsizetype inicio = InicioPistaOculta(t, n, i);
    if (inicio < 0) continue;
    qsizetype fin = inicio;
    // A track's sentinels (";", "%B") tell nothing: the masker may let them through while
    // what follows is not known yet. Its card number on is the secret.
    if (t[inicio] == u';') inicio += 1;
    if (t[inicio] == u'%') inicio += 2;
    if (EsDigitoPista(t[inicio]) && SegundoDeNombreEnLista(t, inicio)) inicio += 1;
    while (fin < n && !TerminaValor(t[fin])) ++fin;
    valores.emplace_back(inicio, fin);
    for (qsizetype k = inicio; k < fin; ++k) fuera[k] = aparte;
    i = fin - 1;
  }
  for (const auto& [inicio, fin] : valores) {
    for (qsizetype k = inicio; k + 4 <= fin; ++k) {
      const QStringView trozo = QStringView(original).mid(k, 4);
      Comprueba(!claro.contains(trozo) || fuera.contains(trozo));
    }
  }
}

void CompruebaRespuesta(const QString& respuesta) {
  CompruebaMascara(respuesta, MascaraRegistroEnviado(respuesta));
  CompruebaPistasOcultas(respuesta, MascaraRegistroEnviado(respuesta));
  if (respuesta.isEmpty() || !respuesta.startsWith(QChar(STX))) return;  // none, or sent back unframed
  Comprueba(respuesta.endsWith(QChar(ETX)));
  Comprueba(SinMarcas(respuesta.mid(1, respuesta.size() - 2)));
}

void LeeRegistro(const QString& cuerpo) {
  Comprueba(SinMarcas(cuerpo));
  Comprueba(cuerpo.size() <= CortadorRegistros::LimiteRegistro);
  for (const char* id : {"KC", "WS", "G#", "rn"}) {
    try {
      Comprueba(SinMarcas(ValorCampo(cuerpo, QString::fromLatin1(id))));
    } catch (const RtError&) {
    }
  }
  CuentaSeparadores(cuerpo);
  for (const QString& campo : CamposZR(cuerpo)) {
    try {
      ValorEntero(campo);
    } catch (const RtError&) {
    }
  }
  // A KR without KO would look the room up in the lock database: give it a KO.
  const bool kr = cuerpo.startsWith(u"KR|");
  CompruebaRespuesta(RespuestaPeticion(kr ? cuerpo + QStringLiteral("KO1|") : cuerpo));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  static const bool preparado = [] {
    FijaFabricaPrincipal([] { return std::make_unique<SinOperacion>(); });
    return true;
  }();
  (void)preparado;
  if (tamano == 0) return 0;
  // The first byte chooses where the rest is cut into arrivals.
  const size_t paso = 1 + datos[0] % 17;
  const QString resto =
      TextoDeAnsi(QByteArray(reinterpret_cast<const char*>(datos + 1), static_cast<qsizetype>(tamano - 1)));
  CortadorRegistros cortador(512);
  MascaraTrafico mascara;
  QString registro;
  for (qsizetype i = 0; i < resto.size(); i += static_cast<qsizetype>(paso)) {
    const QString llegada = resto.mid(i, static_cast<qsizetype>(paso));
    const QString copia = mascara.Anade(llegada);
    CompruebaMascara(llegada, copia);
    registro += copia;
    for (const QString& cuerpo : cortador.Anade(llegada)) {
      Comprueba(cuerpo.size() <= 512);
      LeeRegistro(cuerpo);
    }
  }
  if (const auto cuerpo = cortador.Vence()) LeeRegistro(*cuerpo);
  CompruebaPistasOcultas(resto, registro);
  return 0;
}
