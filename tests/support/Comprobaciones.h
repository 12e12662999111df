#pragma once

#include "shared/RtError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// The number of the RtError that a call raises; 0 when it raises none.
inline int NumeroDeError(const std::function<void()>& llamada) {
  try {
    llamada();
  } catch (const RtError& e) {
    return e.Numero;
  }
  return 0;
}

// A local date-time from its fields.
inline QDateTime MomentoLocal(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0) {
  return QDateTime(QDate(anio, mes, dia), QTime(hora, minuto, segundo));
}

// Names the rows of a parameterised table after their field `nombre`:
// INSTANTIATE_TEST_SUITE_P(Casos, Suite, testing::ValuesIn(kCasos), NombreDeCaso{}).
struct NombreDeCaso {
  template <typename Caso>
  std::string operator()(const testing::TestParamInfo<Caso>& info) const {
    return info.param.nombre;
  }
};
