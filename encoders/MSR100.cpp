/*
 * Reads card blocks from a serial encoder through a dynamically loaded library. Connecting
 * releases the port, initialises the encoder and selects the card; a block read then logs into the
 * sector with the site's keys and fetches 16 bytes. The last sector logged into is remembered to
 * spare repeated logins, so connecting and disconnecting must forget it. Most library calls pass
 * through Llamada, which records step and answer for UltimoFallo. Without a library the driver
 * answers 0xFF.
 */
#include "encoders/MSR100.h"

#include "encoders/ClavesTarjeta.h"
#include "encoders/EstadoGrabador.h"
#include "encoders/OperacionesTarjeta.h"
#include "lockdb/AjustesSitio.h"
#include "platform/BibliotecaDinamica.h"
#include "shared/Apartamento.h"
#include "shared/CarpetaPrograma.h"
#include "shared/Conversiones.h"
#include "shared/RtError.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace {
// The encoder library of the current apartment and the sector last logged into.
struct EstadoMSR100 {
  // Shared ownership, because MSR100_FijaBiblioteca may install an object that the caller also
  // keeps.
  std::shared_ptr<BibliotecaRC500> biblioteca;
  // Set once a load has been tried, so a library that failed to load is not looked for again on
  // every call.
  bool bibliotecaBuscada = false;
  // Empty when no login holds; an empty optional compares unequal to any sector number.
  std::optional<int> ultimoSector;
  FalloGrabador ultimaLlamada;
};

EstadoMSR100& Modulo() { return DeApartamento<EstadoMSR100>(); }

constexpr int kPuertoYaAbierto = 8005;
// The library's failure when the site has none (any non-zero byte is a failure).
constexpr quint8 kSinBiblioteca = 0xFF;

// Adapter over the loaded functions. Its methods call the pointers without a null test, so an
// object may be used only after Carga has returned true; CargaBibliotecaRC500 hands out no other.
class RC500Cargada final : public BibliotecaRC500 {
 public:
  explicit RC500Cargada(const QString& ruta) : lib_(ruta) {}
  // Loading is separate from construction so that failure can be returned with its text in error.
  bool Carga(QString* error) {
    if (!AbreBiblioteca(lib_, error)) return false;
    ResolutorBiblioteca busca(lib_, error);
    busca(exit_, "RC500_232_exit");
    busca(init_, "RC500_232_init");
    busca(request_, "RC500_232_request");
    busca(anticoll_, "RC500_232_anticoll");
    busca(select_, "RC500_232_select");
    busca(authkey_, "RC500_232_authkey");
    busca(read_, "RC500_232_read");
    busca(write_, "RC500_232_write");
    return busca.Completa();
  }
  quint8 exit() override { return exit_(); }
  quint8 init(qint16 p, qint32 b) override { return init_(p, b); }
  quint8 request(quint8 m, quint16* t) override { return request_(m, t); }
  quint8 anticoll(quint8 r, quint32* s) override { return anticoll_(r, s); }
  quint8 select(quint32 s, quint8* t) override { return select_(s, t); }
  quint8 authkey(quint8 m, quint8 s, const quint8* k) override { return authkey_(m, s, k); }
  quint8 read(quint8 b, quint8* d) override { return read_(b, d); }
  quint8 write(quint8 b, const quint8* d) override { return write_(b, d); }

 private:
  // Destroying a QLibrary does not unload the library; that takes an explicit unload.
  QLibrary lib_;
  uint8_t (*exit_)() = nullptr;
  uint8_t (*init_)(int16_t, int32_t) = nullptr;
  uint8_t (*request_)(uint8_t, uint16_t*) = nullptr;
  uint8_t (*anticoll_)(uint8_t, uint32_t*) = nullptr;
  uint8_t (*select_)(uint32_t, uint8_t*) = nullptr;
  uint8_t (*authkey_)(uint8_t, uint8_t, const uint8_t*) = nullptr;
  uint8_t (*read_)(uint8_t, uint8_t*) = nullptr;
  uint8_t (*write_)(uint8_t, const uint8_t*) = nullptr;
};


// Every library call leaves its step and result: the library's failure bytes tell no more
// than that, the step does (no encoder, no card answering, or the card refusing a login or
// a read).
quint8 Llamada(PasoGrabador paso, const char* funcion, quint8 r) {
  Modulo().ultimaLlamada = {paso, r, 0, QStringLiteral("%1 answered %2").arg(QLatin1String(funcion)).arg(r)};
  return r;
}

// A function-local static: created on first use and shared by all apartments, unlike the state in
// Modulo().
ControlPuertoMSR100& ControlPuerto() {
  static ControlPuertoMSR100 control;
  return control;
}

// May return null, which callers turn into the kSinBiblioteca failure. An empty setting also
// counts as searched, so a path configured later is seen only after ReiniciaMSR100.
BibliotecaRC500* Biblioteca() {
  if (!Modulo().biblioteca && !Modulo().bibliotecaBuscada) {
    Modulo().bibliotecaBuscada = true;
    if (!Ajustes().BibliotecaRC500.isEmpty()) Modulo().biblioteca = CargaBibliotecaRC500(Ajustes().BibliotecaRC500);
  }
  return Modulo().biblioteca.get();
}

}  // namespace

std::unique_ptr<BibliotecaRC500> CargaBibliotecaRC500(const QString& ruta, QString* error) {
  if (ruta.isEmpty() || !QDir::isAbsolutePath(ruta)) {
    if (error) *error = QStringLiteral("the RC500 library path must be absolute: \"%1\"").arg(ruta);
    return nullptr;
  }
  auto lib = std::make_unique<RC500Cargada>(ruta);
  // Opening the file or finding a function failed: the half-bound object is destroyed here and the
  // caller gets null.
  if (!lib->Carga(error)) return nullptr;
  return lib;
}

QString RutaPuertoSerie(int puerto) {
  // For port 3, "COM3" in the program folder is taken if it exists, else /dev/ttyS2, since Linux
  // numbers its serial ports from 0.
  const QString enCarpeta = QDir(CarpetaPrograma()).filePath(QStringLiteral("COM%1").arg(puerto));
  if (QFileInfo::exists(enCarpeta)) return enCarpeta;
  return QStringLiteral("/dev/ttyS%1").arg(puerto - 1);
}

void FijaControlPuertoMSR100(ControlPuertoMSR100 control) { ControlPuerto() = std::move(control); }

qint16 PuertoMSR100() {
  const ControlPuertoMSR100& control = ControlPuerto();
  // With no control installed, or one without a reader, the encoder-port setting decides.
  return control.lee ? control.lee() : Ajustes().PuertoComunica;
}

void AnotaPuertoMSR100(qint16 puerto) {
  const ControlPuertoMSR100& control = ControlPuerto();
  if (puerto > 0 && control.escribe) control.escribe(puerto);
}

void MSR100_FijaBiblioteca(std::shared_ptr<BibliotecaRC500> b) {
  Modulo().biblioteca = std::move(b);
  // Marked as searched so that the configured library does not replace what was set here, even
  // when that is null.
  Modulo().bibliotecaBuscada = true;
}

// Forgets library, login and last result together, so the next call reads the library setting
// again.
void ReiniciaMSR100() {
  Modulo().biblioteca.reset();
  Modulo().bibliotecaBuscada = false;
  Modulo().ultimoSector.reset();
  Modulo().ultimaLlamada = {};
}

qint16 MSR100_ConectaPuertoCom() {
  // The library opens the port itself and tells a busy port from any other failure by no
  // code of its own; the serial-port control finds out first.
  const qint16 numero = PuertoMSR100();
  QSerialPort puerto;
  puerto.setPortName(RutaPuertoSerie(numero));
  if (!puerto.open(QIODevice::ReadWrite)) {
    // Only a permission error, which Qt reports for a port held by another process or closed to
    // this user, stops the start-up with 8005. Other failures to open are left for the library's
    // own init to report.
    if (puerto.error() == QSerialPort::PermissionError) throw ErrorEstandar(kPuertoYaAbierto, QStringLiteral("MSR100"));
  } else {
    // Released before the library opens the same port itself.
    puerto.close();
  }
  const quint8 r = MSR100_Conectar(numero);
  // Answers 0 and 1 both count as started; higher ones give 1, among them 255 for a missing
  // library.
  return r > 1 ? 1 : 0;
}

quint8 MSR100_Conectar(qint16 puerto) {
  if (Biblioteca() == nullptr) return Llamada(PasoGrabador::Lector, "RC500_232_init", kSinBiblioteca);
  // Drops whatever connection an earlier call left, so init starts from a closed port; its answer
  // is ignored.
  Biblioteca()->exit();
  quint8 r = Llamada(PasoGrabador::Lector, "RC500_232_init", Biblioteca()->init(puerto, 19200));
  // The card is approached only after the encoder answered, so r tells of the encoder first and of
  // the card second.
  if (r == 0) r = MSR100_Conectar_Tarjeta();
  return r;
}

quint8 MSR100_Conectar_Tarjeta() {
  if (Biblioteca() == nullptr) return Llamada(PasoGrabador::Lector, "RC500_232_init", kSinBiblioteca);
  quint16 etiqueta = 0;
  quint8 r = Biblioteca()->request(1, &etiqueta);
  // A card that misses the first request gets a second one. Only the final answer is recorded, so
  // a success on the retry leaves no trace of the first failure.
  if (r != 0) r = Biblioteca()->request(1, &etiqueta);
  if (Llamada(PasoGrabador::Tarjeta, "RC500_232_request", r) != 0) return r;
  // An unknown tag value is no failure: the type becomes NoReconocida and selection goes on.
  Grabador().TipoTarjetaDetectada = etiqueta == 4   ? EstadoGrabador::Mifare1K
                                    : etiqueta == 2 ? EstadoGrabador::Mifare4K
                                                    : EstadoGrabador::NoReconocida;
  quint32 serie = 0;
  // Anticollision yields the serial number that the select below needs, so the order is fixed.
  if ((r = Llamada(PasoGrabador::Tarjeta, "RC500_232_anticoll", Biblioteca()->anticoll(0, &serie))) != 0) return r;
  quint8 tamano = 0;
  return Llamada(PasoGrabador::Tarjeta, "RC500_232_select", Biblioteca()->select(serie, &tamano));
}

quint8 MSR100_Autorizar_Tarjeta(int sector) {
  if (Modulo().ultimoSector == sector) return 0;
  if (Biblioteca() == nullptr) return Llamada(PasoGrabador::Lector, "RC500_232_init", kSinBiblioteca);
  // A read opens the sector with the site's keys and never changes the card: no trailer
  // is rewritten, and an empty key is never tried.
  quint8 r = kSinBiblioteca;
  // Two entries can hold the same key, and trying it again would cost another failed login and
  // reselection. The result starts as a failure, so a list with no usable key fails too.
  QStringList probadas;
  for (const EstadoClaves::EntradaClave& entrada : Claves().ListaClaves) {
    // Brings the key to exactly 6 bytes: "A1 B2" becomes "A1 B2 00 00 00 00". The test for
    // emptiness below looks at the original text, because after padding an empty key would pass
    // for six zero bytes.
    const QString clave = AjustaBytes(entrada.clave, 6);
    if (entrada.clave.trimmed().isEmpty() || probadas.contains(clave)) continue;
    probadas << clave;
    const QByteArray k = QByteArray::fromHex(QString(clave).remove(u' ').toLatin1());
    r = Llamada(PasoGrabador::Clave, "RC500_232_authkey",
                Biblioteca()->authkey(0, static_cast<quint8>(sector), reinterpret_cast<const quint8*>(k.constData())));
    if (r == 0) break;
    // A failed login drops the card's selection.
    MSR100_Conectar_Tarjeta();
  }
  // After a failure no sector counts as open, not even the one opened earlier.
  if (r == 0)
    Modulo().ultimoSector = sector;
  else
    Modulo().ultimoSector.reset();
  return r;
}

quint8 MSR100_Leer_Bloque_HEX(int sector, int bloque, QString& datos) {
  datos.clear();
  // Worked out before the login, so a block out of range throws before the card is touched. It
  // also guarantees that the cast to one byte below loses nothing.
  const int absoluto = BloqueAbsoluto(sector, bloque);  // past block 255: an error, never a wrap
  quint8 r = MSR100_Autorizar_Tarjeta(sector);
  if (r != 0) return r;
  // Filled by the library and turned into text only on success; otherwise datos stays empty, as
  // cleared above.
  quint8 b[16] = {};
  r = Llamada(PasoGrabador::Bloque, "RC500_232_read", Biblioteca()->read(static_cast<quint8>(absoluto), b));
  if (r == 0) datos = BytesATexto(QByteArray(reinterpret_cast<const char*>(b), 16));
  return r;
}

qint32 ControladorMSR100::Inicializa() { return MSR100_ConectaPuertoCom(); }
qint16 ControladorMSR100::Conectar(qint16& opcion) {
  // A connect may bring a different card, so the earlier login no longer holds.
  Modulo().ultimoSector.reset();
  // The per-card write passes 0: the encoder's configured port then.
  return MSR100_Conectar(opcion != 0 ? opcion : PuertoMSR100());
}
qint16 ControladorMSR100::Desconectar() {
  Modulo().ultimoSector.reset();
  if (Biblioteca() != nullptr) Biblioteca()->exit();
  return 0;
}
// Makes no library call: requesting and selecting the card is already part of the connect.
qint16 ControladorMSR100::DetectaTarjeta() { return 0; }
qint16 ControladorMSR100::LeerBloque(int sector, int bloque, QString& datos) {
  return MSR100_Leer_Bloque_HEX(sector, bloque, datos);
}
FalloGrabador ControladorMSR100::UltimoFallo() const { return Modulo().ultimaLlamada; }
