#include "issuing/GrabaTarjeta.h"

#include "encoders/CRT571.h"
#include "encoders/ClavesTarjeta.h"
#include "encoders/ControladorGrabador.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/FalloGrabador.h"
#include "encoders/ImagenTarjeta.h"
#include "encoders/OperacionesTarjeta.h"
#include "issuing/AnotadorPeticion.h"
#include "issuing/CadenaTarjeta.h"
#include "issuing/CamposTarjeta.h"
#include "issuing/CodigosCampo.h"
#include "issuing/CodigosTarjeta.h"
#include "issuing/ContadorRF.h"
#include "issuing/EsperaTarjeta.h"
#include "issuing/GrabaTarjetaPasos.h"
#include "issuing/ServicioEncoder.h"
#include "issuing/TiposTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "lockdb/LogOperacion.h"
#include "lockdb/PisosAscensores.h"
#include "shared/Log.h"
#include "shared/RtError.h"

#include <QStringList>

namespace {

QChar LetraClase() {
  const BuffersTarjeta& b = Buffers();
  if (!b.CadenaTarjeta.isEmpty()) return LetraDeRegistro(b.CadenaTarjeta);
  // A lift card of lift system 1 is named by its lift code (AS, AC, AH).
  if (Ajustes().VersionASC == 1) {
    const QString codigo = TipoTarjetaAS(b.CadenaAscensor);
    return codigo.isEmpty() ? QChar() : codigo.front();
  }
  return LetraDeRegistro(b.CadenaAscensor);
}

enum class Ruta { Local, Terminar };

// On an encoder-service site: which codes the local encoder writes, and what the service
// does for the others.
Ruta RutaServicio(TarjetaEnCurso& t) {
  const CodigoTarjeta& c = DatosCodigo(t.codigo);
  if (c.imagenPorTarjeta) {
    Genera_CadenaTarjeta();
    return Ruta::Local;
  }
  if (EscribeLocal(c)) {
    t.servicioYLocal = c.servicioYLocal;
    return Ruta::Local;
  }
  t.resultadoServicio = TareaEncoderServicio(t.numero);
  if (ParametrosContienen(QStringLiteral("file:")) || ParametrosContienen(QStringLiteral(".quilta")) ||
      ParametrosContienen(QStringLiteral("EMAIL")))
    return Ruta::Terminar;
  const bool algoLocal = IndicadoresActivos() || Cuenta_Areas_No_C() > 0 || Usa_Quilta_Ascensor() ||
                         Usa_Brisk2Reles();
  if (!algoLocal) return Ruta::Terminar;
  if (!c.imagenTambien) return Ruta::Terminar;
  t.servicioYLocal = true;
  // The lock record written locally is then empty.
  if (!t.resultadoServicio) Buffers().CadenaTarjeta = QStringLiteral("00");
  return Ruta::Local;
}

int TipoEsperado(const TarjetaEnCurso& t) {
  if (Ajustes().SistemaQuilta) return EstadoGrabador::CualquierTarjeta;
  const BuffersTarjeta& b = Buffers();
  if (b.CadenaCilindro.isEmpty() || !IndicadoresActivos() || !LetraEntre(t.clase, "TQLO"))
    return DatosClase(t.clase).tarjeta4K ? EstadoGrabador::Mifare4K : EstadoGrabador::Mifare1K;
  if (t.clase == u'O' && !b.CadenaCilindroExt.isEmpty()) return EstadoGrabador::Mifare4K;
  if (LetraEntre(t.clase, "QL") && Ajustes().VersionCIL == 2) return EstadoGrabador::Mifare4K;
  return EstadoGrabador::Mifare1K;
}

void RegistraOperacion(const TarjetaEnCurso& t) {
  const BuffersTarjeta& b = Buffers();
  const FilasLogTarjeta juntas;
  if (t.clase != u'0' && !b.CadenaTarjeta.isEmpty()) LogOperacionHuesped(b.CadenaTarjeta);
  if (IndicadoresActivos() && !b.CadenaCilindro.isEmpty()) LogOperacionCilindro(b.CadenaTarjeta);
  if (!b.CadenaTaquilla.isEmpty()) LogOperacionCerradura(b.CadenaTarjeta);
  if (!b.CadenaAscensor.isEmpty()) LogOperacionAscensor(b.CadenaTarjeta, b.CadenaAscensor);
}

// Readiness on the dispenser: 0 ready; 2 the dispenser failed or its error bin is full
// (logged with the dispenser's reason); -30000 a card of another kind.
bool PreparaDispensador(TarjetaEnCurso& t) {
  t.r = CRT571_PreparaTarjeta();
  if (t.r == 2)
    GrabaError(QStringLiteral("Escribe_Tarjeta"), QStringLiteral("CRT-571 dispenser: %1").arg(CRT571_MotivoRechazo()));
  return t.r == 0;
}

bool GrabaTarjetaEn(TarjetaEnCurso& t) {
  t.codigo = CamposTarjeta[8];
  t.clase = LetraClase();
  t.completa = DatosClase(t.clase).completa;

  if (Ajustes().SistemaQuilta && RutaServicio(t) == Ruta::Terminar) return t.resultadoServicio;
  // The image builder may have run again for this card.
  t.clase = LetraClase();
  t.completa = DatosClase(t.clase).completa;

  Claves().SectoresGrabados.clear();
  // The kind decides the size of the in-memory image, so it is settled first.
  Grabador().TipoTarjetaEsperada = TipoEsperado(t);
  if (CapacidadesGrabadorActual().imagen) RAW_IniciarImagen(Grabador().TipoTarjetaEsperada);
  EmpiezaVigilanciaTarjeta();
  // The card's UID is kept from its first selection on, so that another card that answers
  // later in the write fails it.
  EmpiezaTarjetaEnCurso();
  Grabador().SoloConectarLector = true;
  t.r = RF_Conectar(0);
  Grabador().SoloConectarLector = false;
  PerdidaEn(t, "encoder connection");

  bool lista = false;
  if (t.r == 0) {
    if (DatosClase(t.clase).sinEspera || t.servicioYLocal)
      lista = true;
    else if (CapacidadesGrabadorActual().dispensador)
      // The dispenser brings the card and checks it itself: no prompt.
      lista = PreparaDispensador(t);
    else
      lista = EsperaTarjeta(t.numero) == 1;
    if (lista) {
      // Looking for the card before it came is no loss of it.
      EmpiezaVigilanciaTarjeta();
      EscribeSecciones(t);
      if (t.r == 0) RegistraOperacion(t);
    }
  }

  // The dispenser hands the card out only when it was written; any other card goes to
  // its error bin, so no half-written card reaches a guest.
  if (CapacidadesGrabadorActual().dispensador) CRT571_EntregaTarjeta(lista ? t.r : (t.r != 0 ? t.r : 2));

  TerminaTarjetaEnCurso();

  ClavesTarjetaNueva();
  RF_Desconectar();
  return t.r == 0 && lista && t.resultadoServicio;
}

}  // namespace

bool GrabaTarjeta(qint16 numeroTarjeta) {
  TarjetaEnCurso t;
  t.numero = numeroTarjeta;
  try {
    return GrabaTarjetaEn(t);
  } catch (...) {
    const RtError e = CapturaError();
    AnotaFalloTarjeta(e);
    TerminaTarjetaEnCurso();
    RF_Desconectar();
    GrabaError(QStringLiteral("Escribe_Tarjeta"), e);
    try {
      ClavesTarjetaNueva();
    } catch (...) {
      GrabaError(QStringLiteral("Escribe_Tarjeta"), CapturaError());
    }
    return false;
  }
}
