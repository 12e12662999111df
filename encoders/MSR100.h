#pragma once

#include "encoders/ControladorGrabador.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// The library of the MSR100/RC500 serial encoder, as this program uses it: exactly the
// calls the driver makes. Every call answers one byte, 0 success. The library speaks to
// the encoder over the serial port itself; a site with a build of it for this platform
// names its absolute path in the settings file ("RC500Library").
class BibliotecaRC500 {
 public:
  virtual ~BibliotecaRC500() = default;
  virtual quint8 exit() = 0;
  virtual quint8 init(qint16 puerto, qint32 baudios) = 0;
  virtual quint8 request(quint8 modo, quint16* tipoEtiqueta) = 0;
  virtual quint8 anticoll(quint8 reservado, quint32* serie) = 0;
  virtual quint8 select(quint32 serie, quint8* tamano) = 0;
  virtual quint8 authkey(quint8 modo, quint8 sector, const quint8* clave) = 0;
  virtual quint8 read(quint8 bloque, quint8* datos) = 0;
  virtual quint8 write(quint8 bloque, const quint8* datos) = 0;
};

// Binds the interface to a shared object exporting RC500_232_exit, _init, _request,
// _anticoll, _select, _authkey, _read and _write. Only an absolute path is taken.
std::unique_ptr<BibliotecaRC500> CargaBibliotecaRC500(const QString& ruta, QString* error = nullptr);

// The MSR100 driver (encoder type 9): it only reads. Its start-up step first opens the
// configured serial port to learn whether another program holds it (error 8005 then).
qint16 MSR100_ConectaPuertoCom();
quint8 MSR100_Conectar(qint16 puerto);
quint8 MSR100_Conectar_Tarjeta();
quint8 MSR100_Leer_Bloque_HEX(int sector, int bloque, QString& datos);
quint8 MSR100_Autorizar_Tarjeta(int sector);

// The device file of serial port n: "COMn" in the program folder when it exists (an
// installer links it to the real device), else /dev/ttyS<n-1>.
QString RutaPuertoSerie(int puerto);

// The serial-port control that holds the MSR100's port number. The interface program's
// driver reads the encoder-port setting itself; the card-encoding library keeps the number
// in the serial-port control of its hidden host window and installs this pair, through
// which the start-up writes the number and the connect reads it.
struct ControlPuertoMSR100 {
  std::function<qint16()> lee;
  std::function<void(qint16)> escribe;
};
void FijaControlPuertoMSR100(ControlPuertoMSR100 control);
// The port the MSR100 connect opens: the control's, else the encoder-port setting.
qint16 PuertoMSR100();
// The start-up's step: a port setting above 0 goes into the control; 0 or less leaves the
// control's number as it was.
void AnotaPuertoMSR100(qint16 puerto);

void MSR100_FijaBiblioteca(std::shared_ptr<BibliotecaRC500> biblioteca);
void ReiniciaMSR100();

class ControladorMSR100 final : public ControladorGrabador {
 public:
  qint32 Inicializa() override;
  qint16 Conectar(qint16& opcion) override;
  qint16 Desconectar() override;
  qint16 DetectaTarjeta() override;
  qint16 LeerBloque(int sector, int bloque, QString& datos) override;
  // The step and result of the last library call.
  FalloGrabador UltimoFallo() const override;
};
