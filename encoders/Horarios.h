#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The site's time schedules (table horarios) in the two forms cards carry them: the
// short 6-byte form of one schedule in cylinder data, and the table of 24 sixteen-byte
// records that follows a schedule card's "T" record.
struct FilaHorario {
  int Codigo = 0;
  QString DiasSemana;  // L M X J V S D, Monday to Sunday
  // Intervals 1 to 4; an interval is unused when its start or end lies in the year 2999.
  // A missing time (an invalid QDateTime, from a Null) raises 94 when the builder tests it.
  std::array<QDateTime, 4> HoraIni;
  std::array<QDateTime, 4> HoraFin;
};

// The 24 schedule records, entry 1 first, each 16 bytes of spaced hex ending in its CRC-8.
QStringList RegistrosHorarios(const std::vector<FilaHorario>& filas);
// The short form: day byte, start and end in ten-minute units, for intervals 1 and 2,
// each byte followed by a blank.
QString HorarioCorto(const FilaHorario& fila);

// The same from table horarios (in its stored order); the short form is empty when no
// row has the number.
QStringList Genera_CadenaHorarios();
QString HorarioACadena(int codigo);
