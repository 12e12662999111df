#pragma once

#include <QDate>
#include <QString>

// What the guest-card request knows when it fills the card-field array.
struct DatosHuesped {
  QString codigoHotel;
  QString habitacion;         // formatted room number, always the requested room
  QString habitacionTarjeta;  // room field of the card: the room, or group's first room + mask
  QString fechaEntrada;       // "yyyymmdd"; a day "00" is the last day of the month before
  QString horaEntrada;        // "hhmm" (further characters ignored)
  QString fechaSalida;        // "yyyymmdd"
  QString horaSalida;         // "hhmm"
  QString codigo;             // "01", or "01_EMAIL" for file output through the encoder service
  QString secuencia;
  QString uidDispositivo;     // the room's uiddsp
  QString tipoDispositivo;    // the room's TipoDispositivo ("L" locks keep their own start rule)
  QString resultadoTipo;      // "N", "D" or empty
  QString mascaraAreas;       // slot 12
  QString listaAreas;         // slot 21
  QString listaAscensores;    // slot 16
  bool horarioVerano = false;
};

// Clears the card-field array and fills the guest-card slots, start-time rules included:
// the start goes two hours earlier on cards for non-"L" locks; for "L" locks a start
// already past (while the end is still ahead) becomes now, then one minute earlier for a
// new card and two for a duplicate. Dates go into the slots as dd/MM/yyyy, times as hh:mm.
void LlenaCamposHuesped(const DatosHuesped& datos);

// The date and time formats of the card-field slots (one fixed form on every workstation).
inline constexpr const char* FormatoFechaCampo = "dd/MM/yyyy";
inline constexpr const char* FormatoHoraCampo = "hh:mm";

// A room number formatted with the site's room mask: a number left-padded with zeros to
// HabitacionLong digits; any other text stays as it is.
QString HabitacionConMascara(const QString& habitacion);

// "hhmm" (first four characters) as a time of day; anything else is a type mismatch (13).
QTime HoraCampoDeHHMM(const QString& texto);
