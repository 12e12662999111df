#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// The lock vendor's hotel-card SDK: the thirteen card-making calls the system uses. Texts
// go as single-byte characters; the card buffer is 48 bytes, the employee card's extension
// buffer 2688 bytes, both zero-filled by the caller. Every call answers 0 when it composed
// the card data. The card number of the setting and guest cards goes by reference in the
// vendor's newer library and by value in the older one; the binding takes care of that.
class SdkTarjetasHotel {
 public:
  static constexpr int BytesTarjeta = 48;
  static constexpr int BytesExtension = 2688;
  using Texto = QByteArray;

  virtual ~SdkTarjetasHotel() = default;
  virtual qint32 MakeSystemResetCard(const Texto& a, const Texto& o, qint32 n, quint8* b) = 0;
  virtual qint32 MakeSiteCard(const Texto& a, const Texto& o, qint32 cero, qint32 n, quint8* b) = 0;
  virtual qint32 MakeClockCard(const Texto& a, const Texto& o, const Texto& fecha, qint32 n, quint8* b) = 0;
  virtual qint32 MakeSettingCard(const Texto& a, const Texto& o, const Texto& p, qint32 tipo, const Texto& q,
                                 const Texto& fecha, qint32 ajuste, qint32& n, quint8* b) = 0;
  virtual qint32 MakeGuestCard(const Texto& a, const Texto& o, const Texto& zona, const Texto& vacio1, qint32 secuencia,
                               const Texto& vacio2, const Texto& vacio3, qint32 cero, const Texto& vacio4,
                               const Texto& areas, const Texto& inicio, const Texto& fin, qint32& n, quint8* b) = 0;
  virtual qint32 MakeEmergencyCard(const Texto& a, const Texto& o, qint32 n, const Texto& fin, quint8* b) = 0;
  virtual qint32 MakeMasterCard(const Texto& a, const Texto& o, qint32 n, const Texto& fin, quint8* b) = 0;
  virtual qint32 MakeEmployeeCard(const Texto& a, const Texto& o, const Texto& habitaciones, const Texto& fin,
                                  const Texto& vacio, const Texto& areas, qint32 n, quint8* b, quint8* e) = 0;
  virtual qint32 MakeMultiBuildingCard(const Texto& a, const Texto& o, const Texto& areas, qint32 primero,
                                       qint32 ultimo, qint32 n, const Texto& fin, quint8* b) = 0;
  virtual qint32 MakeMultiFloorCard(const Texto& a, const Texto& o, const Texto& fin, qint32 edificio,
                                    qint32 primerPiso, qint32 ultimoPiso, const Texto& areas, qint32 n,
                                    quint8* b) = 0;
  virtual qint32 MakeRecordCard(const Texto& a, const Texto& o, qint32 tarjeta, qint32 n, quint8* b) = 0;
  virtual qint32 MakeServiceCard(const Texto& a, const Texto& o, const Texto& vacio, qint32 zona, qint32 piso,
                                 qint32 cilindro1, qint32 cilindro2, const Texto& areas, qint32 n, quint8* b) = 0;
  virtual qint32 MakeReportLostCard(const Texto& a, const Texto& o, qint32 tarjeta, qint32 n, quint8* b) = 0;
};

// The SDK of the site: the newer library for cylinder format 1, the older one otherwise.
// The default binds the vendor's shared object named in cfg.xml ("RayoHotelSDKPath" or
// "HotelSDKPath": an absolute path, never searched for); a site without it, a relative path
// or a library that lacks a call raises RtError. Tests install their own.
std::shared_ptr<SdkTarjetasHotel> SdkDelSitio(bool rayo);
using FabricaSdk = std::function<std::shared_ptr<SdkTarjetasHotel>(bool rayo)>;
void FijaFabricaSdk(FabricaSdk fabrica);  // an empty function restores the default
