#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/types.h>

// What a program said at start of its files of secrets, all of mode `modo`: nothing at 0600,
// else one warning per file naming it, its mode and the cure. programa: the name the program
// says itself by (empty: any, as for a copy run under a name of the test's).
inline void CompruebaAvisosSecretos(const QString& salida, const QString& programa, const QStringList& ficheros,
                                    mode_t modo) {
  EXPECT_EQ(salida.count(programa + QStringLiteral(": warning: ")), modo == 0600 ? 0 : ficheros.size())
      << salida.toStdString();
  if (modo == 0600) return;
  for (const QString& f : ficheros) {
    EXPECT_TRUE(salida.contains(QStringLiteral(" %1 (mode %2): it holds passwords or keys, which only its owner "
                                               "should read or change; chmod 600 '%1' keeps it to its owner")
                                    .arg(f)
                                    .arg(modo, 4, 8, QChar(u'0'))))
        << salida.toStdString();
  }
}
