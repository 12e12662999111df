#pragma once

#include <QString>
#include <QVariant>

// Small helpers that need no database: file and folder tests, folder creation, the
// message box wrapper, zero padding, counting and cleaning of texts, and defaults for
// Null values read from database fields (a Null is a null QVariant).

// True when a file or folder matching the path exists; "*" and "?" in the last
// component match any run of characters or any one character. A trailing "/" is
// ignored (the root "/" stays). An empty path gives false.
bool ExisteFichero(const QString& ruta);

// The program folder followed by the name when that file exists, else the parent of
// the program folder followed by the name (whether or not that one exists).
QString RutaFicheroApp(const QString& nombre);

// The path without its last "/"-separated piece: /A/B gives /A, /A/B/ gives /A/B, and
// / gives "". An empty path gives "". A bare name has no parent: RtError 9.
QString CarpetaPadre(const QString& ruta);

// Creates every missing folder along the path; false for an empty path or when a step
// fails (the folders made so far stay). Never raises.
bool CrearRuta(const QString& ruta);

// Shows a message box through the installed sink and returns the button's code
// (Caja::RespOK...). While MostrarMensajes is "0" nothing is shown, the answer is OK and
// a pending error stays pending; otherwise a pending error is appended to the prompt
// (an empty line, then "Error: " and the text) and cleared. A missing or empty title
// is the application's. Help files do not exist on this platform: the last two
// arguments are accepted and ignored.
int Mensaje(const QString& texto, int estilo = 0, const QVariant& titulo = QVariant(),
            const QString& ficheroAyuda = QString(), int contextoAyuda = 0);

// Mensaje for a box shown just before the program ends. While messages are off nothing is
// shown, and the title and text go to standard error instead, so that a service
// manager's journal keeps why the program stopped (without a display the box's sink
// writes them there itself).
int MensajeFinal(const QString& texto, int estilo = 0, const QVariant& titulo = QVariant());

// The last n characters of n "0" followed by the text (7, 3 -> 007; 12345, 3 -> 345).
// A negative width raises RtError 5.
QString RellenaCerosIzq(const QString& texto, int ancho);

// The first n characters of the text followed by n "0" (7, 3 -> 700; 12345, 3 -> 123).
QString RellenaCerosDer(const QString& texto, int ancho);

// Strips leading "0" and pads on the left to n when the rest is not longer than n and
// n > 0; the caller's text is left stripped (and padded when it was shorter).
QString NormalizaCeros(QString& texto, int ancho);

// Occurrences of the pattern, overlapping ones included ("aaa" holds "aa" twice);
// case-sensitive; 0 for an empty pattern.
int CuentaOcurrencias(const QString& texto, const QString& patron);

// The text without blanks (code 32 only).
QString QuitaEspacios(const QString& texto);

// The text without control characters (codes below 32).
QString QuitaControl(const QString& texto);

// "" for Null, else the value.
QVariant NzTexto(const QVariant& valor);
// The value as text, Null as the empty text: a Null number or date reads "" rather than
// "0" or a made-up date.
QString TextoNz(const QVariant& valor);
// 0 (16-bit) for Null or an empty text, else the value.
QVariant NzNumero(const QVariant& valor);
// " " for Null or an empty text, else the value.
QVariant NzEspacio(const QVariant& valor);
