#include "lockdb/LogOperacion.h"

#include "lockdb/AbreBD.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/Idiomas.h"
#include "lockdb/OyenteBD.h"
#include "lockdb/TextoDePMS.h"
#include "lockdb/ZR_DB.h"
#include "shared/Apartamento.h"
#include "shared/CajaMensaje.h"
#include "shared/CrypDecryp.h"
#include "shared/EstadoPrograma.h"
#include "shared/Log.h"
#include "shared/Reloj.h"
#include "shared/RtError.h"
#include "shared/Utilidades.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

std::shared_ptr<DescriptorTarjetasLog>& DescriptorInstalado() {
  struct MarcaDescriptor;
  return DeApartamento<std::shared_ptr<DescriptorTarjetasLog>, MarcaDescriptor>();
}

DescriptorTarjetasLog& Descriptor() {
  if (!DescriptorInstalado()) {
    throw RtError(Errores::ErrorInterno, QStringLiteral("No card describer is installed for the operation log"),
                  QStringLiteral("LogOperacion"));
  }
  return *DescriptorInstalado();
}

// Incierto: the row was sent and the server lost before it answered.
enum class Resultado { Hecho, Omitido, Abandonar, Incierto };

// What a step came to, and the failure that decided it when it did not go.
struct Intento {
  Resultado resultado;
  RtError fallo;
};

// Whether a row's failed write may have gone in all the same: the server was lost with the
// statement sent, and an insert that commits on its own may have been kept.
bool EscrituraIncierta(const RtError& e) { return ModoMySQL() && EscrituraEnDuda(e); }

// One step of a writer with the operator's choice on failure. The card image writers
// offer Retry/Cancel, the others Abort/Retry/Ignore. envia: the step sends the row.
Intento Paso(const QString& escritor, int botones, const std::function<void()>& paso, bool envia = false) {
  for (int intento = 1;; ++intento) {
    try {
      paso();
      return {Resultado::Hecho, {}};
    } catch (...) {
      const RtError e = CapturaError();
      // A row the server may have written is not sent again (a second row would count its
      // card twice), and nobody is asked: neither answer would be known to be right.
      if (envia && EscrituraIncierta(e)) {
        GrabaError(escritor, e, QStringLiteral("operation log row not sent again: the server may have written it"));
        return {Resultado::Incierto, e};
      }
      GrabaError(escritor, e);
      // Nobody can choose when messages are off or no person reads the boxes: the box's
      // default answer (Retry, or Abort, which would end the program) is not taken then.
      const bool sinRespuesta = Estado().MostrarMensajes == QLatin1String("0") || !CajasConPersona();
      const int respuesta =
          Mensaje(QString::number(e.Numero) + u' ' + e.Descripcion, botones | Caja::Critical, QStringLiteral("Error"));
      if (sinRespuesta) {
        if (intento < IntentosSinPersona) continue;
        GrabaError(escritor, e, QStringLiteral("operation log row given up after %1 attempts").arg(intento));
        return {Resultado::Abandonar, e};
      }
      if (respuesta == Caja::RespRetry) continue;
      if (respuesta == Caja::RespIgnore) return {Resultado::Omitido, e};
      PideSalida();
      return {Resultado::Abandonar, e};
    }
  }
}

struct Fila {
  QString tipo, descripcion, cadena;
};

// The rows in one statement: it takes them all or none.
void Inserta(const std::vector<const Fila*>& filas) {
  const QDateTime ahora = Ahora();
  const QString fecha = ahora.toString(QStringLiteral("yyyy-MM-dd"));
  const QString hora = ahora.toString(QStringLiteral("HH:mm"));
  // The operator tag carries the PMS's workstation field.
  const QString usuario = TextoDePMS(Estado().UsuarioActual, AnchoColumna::LogUsuario);
  QString sql = QStringLiteral("insert into log (tipo, descripcion, usuario, fecha, hora, cadena) values ");
  QVariantList valores;
  for (const Fila* fila : filas) {
    if (!valores.isEmpty()) sql += QStringLiteral(", ");
    sql += QStringLiteral("(?, ?, ?, ?, ?, ?)");
    valores << fila->tipo << fila->descripcion << usuario << fecha << hora << fila->cadena;
  }
  BaseDatosActual().Execute_Error(sql, valores);
}

void Inserta(const Fila& fila) { Inserta(std::vector<const Fila*>{&fila}); }

// A row of a card waiting for the end of its FilasLogTarjeta, with what writing it alone
// needs.
struct FilaPendiente {
  QString escritor;
  int botones;
  Fila fila;
};

// The rows of the card being logged; none while no FilasLogTarjeta lives.
std::optional<std::vector<FilaPendiente>>& FilasPendientes() {
  struct MarcaFilasPendientes;
  return DeApartamento<std::optional<std::vector<FilaPendiente>>, MarcaFilasPendientes>();
}

// One row's writing step: a row that did not go in is told to the request under way.
void PasoFila(const QString& escritor, int botones, const std::function<void()>& paso) {
  const Intento i = Paso(escritor, botones, paso, true);
  if (i.resultado != Resultado::Hecho) AvisaFilaLogFallida(i.fallo, i.resultado == Resultado::Incierto);
}

void EscribeFila(const QString& escritor, int botones, const Fila& fila) {
  if (FilasPendientes()) {
    FilasPendientes()->push_back({escritor, botones, fila});
    return;
  }
  PasoFila(escritor, botones, [&] { Inserta(fila); });
}

QString SufijoHuesped() {
  return QStringLiteral(" (") + Estado().HabitacionActual + QStringLiteral(") 0 ") + TextoIdioma(92);
}

// The 51 slots of the card-field array, each trimmed and followed by "|".
QString CamposComoCadena() {
  QString cadena;
  DescriptorTarjetasLog& d = Descriptor();
  for (int i = 0; i < d.NumeroCampos(); ++i) cadena += d.Campo(i).trimmed() + u'|';
  return cadena;
}

enum class Escritor { Huesped, Cerradura, Cilindro, Ascensor };

void EscribeFilaTarjeta(Escritor escritor, const QString& nombre, const QString& cadenaTarjeta,
                        const QString& cadenaAscensor) {
  const int botones =
      (escritor == Escritor::Huesped || escritor == Escritor::Cerradura) ? Caja::RetryCancel : Caja::AbortRetryIgnore;
  QString codigo, textoTipo, titular, extra;
  const Intento decodificado = Paso(nombre, botones, [&] {
    QString datos = escritor == Escritor::Ascensor &&
                                  (cadenaTarjeta.isEmpty() || cadenaTarjeta.startsWith(QLatin1String("00")))
                              ? cadenaAscensor
                              : cadenaTarjeta;
    const DescriptorTarjetasLog::Descripcion d = Descriptor().Interpreta(datos);
    codigo = d.codigo;
    textoTipo = d.textoTipo;
    titular = d.titular;
    extra = d.extra;
  });
  if (decodificado.resultado == Resultado::Abandonar) {
    AvisaFilaLogFallida(decodificado.fallo, false);
    return;
  }

  QString sufijo;
  const bool esDoce = Descriptor().Campo(8) == QLatin1String("12C");
  if (esDoce && escritor != Escritor::Cerradura) {
    codigo = QStringLiteral("OHC");
    textoTipo = Descriptor().DescripcionTipo(codigo);
  }
  if (codigo == QLatin1String("G") && (!esDoce || escritor == Escritor::Cerradura)) sufijo = SufijoHuesped();

  const auto unoDe = [&](std::initializer_list<const char*> codigos) {
    for (const char* c : codigos)
      if (codigo == QLatin1String(c)) return true;
    return false;
  };
  const QString completo = textoTipo + QStringLiteral(" - ") + titular + QStringLiteral(" - ") + extra;
  Fila fila;
  switch (escritor) {
    case Escritor::Huesped:
      fila.tipo = codigo;
      fila.cadena = cadenaTarjeta;
      if (unoDe({"OS", "OE", "CG"}))
        fila.descripcion = completo;
      else if (unoDe({"OHB", "SM", "SH"}))
        fila.descripcion = textoTipo + u' ' + titular;
      else
        fila.descripcion = textoTipo + sufijo;
      break;
    case Escritor::Cerradura:
    case Escritor::Cilindro:
      fila.tipo = (escritor == Escritor::Cerradura ? QStringLiteral("LCK_") : QStringLiteral("CIL_")) + codigo;
      fila.cadena = CamposComoCadena();
      fila.descripcion = unoDe({"OS", "OE", "CG"}) ? completo : textoTipo + sufijo;
      break;
    case Escritor::Ascensor:
      fila.tipo = QStringLiteral("ASC_") + codigo;
      fila.cadena = cadenaAscensor;
      fila.descripcion = unoDe({"AS", "OS", "OE", "CG"}) ? completo : textoTipo + sufijo;
      break;
  }
  EscribeFila(nombre, botones, fila);
}

}  // namespace

void LogOperacionHuesped(const QString& cadenaTarjeta) {
  EscribeFilaTarjeta(Escritor::Huesped, QStringLiteral("LogOperacionHuesped"), cadenaTarjeta, QString());
}

void LogOperacionCerradura(const QString& cadenaTarjeta) {
  EscribeFilaTarjeta(Escritor::Cerradura, QStringLiteral("LogOperacionCerradura"), cadenaTarjeta, QString());
}

void LogOperacionCilindro(const QString& cadenaTarjeta) {
  EscribeFilaTarjeta(Escritor::Cilindro, QStringLiteral("LogOperacionCilindro"), cadenaTarjeta, QString());
}

void LogOperacionAscensor(const QString& cadenaTarjeta, const QString& cadenaAscensor) {
  EscribeFilaTarjeta(Escritor::Ascensor, QStringLiteral("LogOperacionAscensor"), cadenaTarjeta, cadenaAscensor);
}

void LogOperacionServicio(const QString& tareaXml) {
  const QString nombre = QStringLiteral("LogOperacionServicio");
  Fila fila;
  const Intento hecho = Paso(nombre, Caja::AbortRetryIgnore, [&] {
    DescriptorTarjetasLog& d = Descriptor();
    const QString codigo = d.Campo(8);
    const QString base = d.DescripcionEspecial(codigo);
    fila.tipo = codigo;
    if (codigo.startsWith(QLatin1String("01"))) {
      fila.descripcion = d.DescripcionEspecial(QStringLiteral("01")) + SufijoHuesped();
    } else if (codigo == QLatin1String("3") || codigo == QLatin1String("4")) {
      QString estadoTarjeta;
      const QString titular = d.Propietario(estadoTarjeta, d.Campo(9));
      fila.descripcion = base + QStringLiteral(" - ") + titular + QStringLiteral(" - ") + estadoTarjeta;
    } else if (codigo == QLatin1String("24")) {
      fila.descripcion = base + u' ' + d.Campo(1);
    } else if (codigo == QLatin1String("60")) {
      fila.descripcion = base + u' ' + d.Campo(23);
    } else {
      fila.descripcion = base;
    }
    fila.cadena = Encriptar(tareaXml);
  });
  if (hecho.resultado == Resultado::Abandonar) {
    AvisaFilaLogFallida(hecho.fallo, false);
    return;
  }
  PasoFila(nombre, Caja::AbortRetryIgnore, [&] { Inserta(fila); });
}

FilasLogTarjeta::FilasLogTarjeta() {
  if (FilasPendientes()) return;
  FilasPendientes().emplace();
  propio_ = true;
}

FilasLogTarjeta::~FilasLogTarjeta() {
  if (!propio_) return;
  std::vector<FilaPendiente> filas = std::move(*FilasPendientes());
  FilasPendientes().reset();
  if (filas.size() > 1) {
    std::vector<const Fila*> todas;
    for (const FilaPendiente& f : filas) todas.push_back(&f.fila);
    try {
      Inserta(todas);
      return;
    } catch (...) {
      const RtError e = CapturaError();
      // The statement wrote all of them or none: sent to a server then lost, it may have
      // written them, and none is sent again; else they go one by one below, each with its
      // choices.
      if (EscrituraIncierta(e)) {
        GrabaError(filas.front().escritor, e,
                   QStringLiteral("operation log rows not sent again: the server may have written them"));
        for (size_t i = 0; i < filas.size(); ++i) AvisaFilaLogFallida(e, true);
        return;
      }
    }
  }
  for (const FilaPendiente& f : filas) PasoFila(f.escritor, f.botones, [&] { Inserta(f.fila); });
}

void FijaDescriptorTarjetasLog(std::shared_ptr<DescriptorTarjetasLog> descriptor) {
  DescriptorInstalado() = std::move(descriptor);
}
