#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small helpers that the interface program and the library share: version texts, byte and
// bit texts, form encoding, random texts and running an outside command.

// "OTRO" on this platform; the mapping of a Windows version pair lives in NombreVersionWindows.
QString VersionWindows();
QString NombreVersionWindows(int mayor, int menor);  // 5.1 -> "WINXP", unknown -> "OTRO"

// Always false: the never-holding alternative that some conditions of the stay look-ups
// and the card code carry beside their real test.
bool SiempreFalso();
// Whether the folder holds this system's development project: at least one file of each
// of its five kinds (project, workspace, form, form resource and module).
bool CarpetaDeProyecto(const QString& carpeta);

// major.minor.revision of the running program, from its application version: four
// numbers a.b.c.d give a.b.d (the third plays no part), three give a.b.c.
QString VersionAplicacion();
QString VersionDeTexto(const QString& version);

// Two upper-case hex digits and a blank per character (ANSI code): "AB" -> "41 42 ".
QString CadenaAHexEspaciado(const QString& texto);

// Binary digits of the number the text starts with (blanks skipped), padded to at
// least eight: 5 -> 00000101, 300 -> 100101100; 0, fractions below 1 and negative values
// give 00000000.
QString DecimalABinario(const QVariant& valor);

// Form encoding for the cloud platform: ASCII letters and digits stay, a blank is "+",
// every other character is %XX of its ANSI byte (hyphen, full stop, underscore and tilde
// included).
QString CodificarURL(const QString& texto);

// n characters drawn uniformly from OpenSSL's generator: letters and digits, or upper-case
// hex digits. These texts protect company keys and link nonces. n <= 0 gives "".
QString CadenaAleatoria(int longitud);
QString CadenaHexAleatoria(int longitud);

