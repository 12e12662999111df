#pragma once

#include <QDateTime>

#include <functional>

// The one clock of the system. Everything that reads "now" (log names, card dates,
// record stamps) asks here, so tests can put the clock at 23:59:59 on New Year's Eve.
QDateTime Ahora();  // local date and time

// Test seam: Ahora() answers with the given function until RestauraReloj().
void FijaReloj(std::function<QDateTime()> reloj);
void RestauraReloj();

// Test convenience: a clock standing still at the given local time.
void FijaRelojEn(const QDateTime& momento);
