// Fuzz target of the record cutter, the field readers and the log masking: any bytes, cut
// into arrivals at places the input itself chooses, must give records without STX or ETX
// within the bound, every reader must answer each record with one well-framed answer (or
// none) without crashing, and the logged copies keep every frame and field separator. Built with libFuzzer under clang (scripts/fuzz); the test binary
// replays the saved corpus through the same function.

#include "pmslink/PeticionesPMS.h"
#include "pmslink/RegistrosZR.h"
#include "pmslink/api/clsPrincipal.h"
#include "pmslink/records/CortadorRegistros.h"
#include "pmslink/records/MascaraTrafico.h"
#include "pmslink/records/RegistrosLink.h"
#include "shared/Ansi.h"
#include "shared/RtError.h"

#include <cstdint>
#include <cstdlib>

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

void CompruebaRespuesta(const QString& respuesta) {
  CompruebaMascara(respuesta, MascaraRegistroEnviado(respuesta));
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
  for (qsizetype i = 0; i < resto.size(); i += static_cast<qsizetype>(paso)) {
    const QString llegada = resto.mid(i, static_cast<qsizetype>(paso));
    CompruebaMascara(llegada, mascara.Anade(llegada));
    for (const QString& cuerpo : cortador.Anade(llegada)) {
      Comprueba(cuerpo.size() <= 512);
      LeeRegistro(cuerpo);
    }
  }
  if (const auto cuerpo = cortador.Vence()) LeeRegistro(*cuerpo);
  return 0;
}
