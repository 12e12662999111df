#pragma once

#include "shared/CadenaHex.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class BibliotecaHFReader;

// An ACM218 contactless reader on the network: it opens the reader's port, switches it to
// ISO 14443 A with the field on, selects the card (request, anticollision, select), tells
// its kind, logs into sectors, reads and writes blocks, rewrites trailers, and sounds the
// buzzer or flashes the LED. Each step keeps the library's code in UltimoResultado (and a
// card command its error byte in UltimoError); callers test HayError() after each call.
class Grabador_ACM218 final {
 public:
  // The code UltimoResultado holds while no reader was opened (no address or port).
  static constexpr qint32 kSinLector = 9999;

  // biblioteca may be null: every open then fails with kSinLector.
  explicit Grabador_ACM218(std::shared_ptr<BibliotecaHFReader> biblioteca);
  Q_DISABLE_COPY_MOVE(Grabador_ACM218)

  void AutorizarTarjeta(int sector);
  // Re-keys a sector: its new trailer, then the card selected again and the sector opened
  // with the new key. When a check is given, the login goes ahead only if the check takes
  // the card that answered the selection (it says why not in its own result); nothing is
  // sent to a card it refuses.
  void CambiarPwd(int sector, const CadenaHex& clave, const QString& tipo,
                  const std::function<bool()>& aceptaSeleccion = {});
  void BuzzerBien();
  void BuzzerMal();
  void BuzzerCorto();
  void LedAccion();
  void Conectar();
  void ConectarTarjeta();
  void Desconectar();
  void GrabarBloque(int sector, int bloque, const CadenaHex& datos);
  CadenaHex LeerBloque(int sector, int bloque);

  bool Conectado() const { return conectado_; }
  bool Sonidos() const { return true; }
  bool Luces() const { return true; }
  quint8 DirCom() const { return dirCom_; }
  qint32 Handle() const { return handle_; }
  bool HayError() const { return ultimoResultado_ != 0; }
  QString ip() const { return ip_; }
  void ip(const QString& ip) { ip_ = ip; }
  qint32 Puerto() const { return puerto_; }
  void Puerto(qint32 puerto) { puerto_ = puerto; }
  QString TipoKey() const { return tipoKey_; }
  void TipoKey(const QString& tipo) { tipoKey_ = tipo; }
  QString TarjetaNombre() const { return tarjetaNombre_; }
  qint32 TarjetaTipo() const { return tarjetaTipo_; }
  const CadenaHex& TarjetaUID() const { return tarjetaUID_; }
  CadenaHex& TarjetaKey() { return tarjetaKey_; }
  QString TextoError() const;
  QString TextoResultado() const;
  static QString TextoError(quint8 error);
  static QString TextoResultado(qint32 resultado, quint8 error);
  quint8 UltimoError() const { return ultimoError_; }
  qint32 UltimoResultado() const { return ultimoResultado_; }
  int UltimoSector() const { return ultimoSector_; }

  // The pause after a buzzer or LED command and on closing (a plain sleep; tests record it).
  std::function<void(int milisegundos)> pausa;

 private:
  void IniciaMiembros();
  void Pausa(int ms) { pausa(ms); }

  std::shared_ptr<BibliotecaHFReader> lib_;
  bool conectado_ = false;
  qint32 puerto_ = 0;
  QString ip_;
  qint32 handle_ = 0;
  quint8 dirCom_ = 255;
  qint32 ultimoResultado_ = 0;
  quint8 ultimoError_ = 0;
  int ultimoSector_ = 255;
  QString tipoKey_ = QStringLiteral("A");
  CadenaHex tarjetaKey_;
  CadenaHex tarjetaUID_;
  qint32 tarjetaTipo_ = 9999;
  QString tarjetaNombre_;
};
