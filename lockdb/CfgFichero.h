#pragma once

#include <QString>

// cfg.xml beside the program: what the program must know before it can reach the lock
// database, and the addresses of the encoder service.

// Reads cfg.xml into the settings (Ajustes and the database mode), creating it when
// missing (the nine entries of a new settings file, MySQL mode), writing back every
// missing key with its default and importing an older cfg.txt once (renamed cfg.kkk).
// The two outputs get the numbers of Encoder1 and EncoderPort1 (-1 until read). Nothing
// is trapped: a file that does not parse, a non-numeric Encoder1, EncoderPort1 or DBmode
// and a cfg.txt that cannot be imported raise RtError, whose text names the file and the
// line or key at fault; a MaxTarjetasKR that is not a card count, or a MaxAnioDosCifras
// that names no two-digit-year window, is logged and its default taken. The passwords
// are kept scrambled in the file and deciphered into the settings.
// A request (AmbitoPeticion) reads the file once: its later reads take the values of the
// first. Otherwise the file is read every time and parsed again only when its bytes changed
// since the last read (or that read wrote it): every change is seen at the next read.
void Lee_CFG_XML(qint16& Encoder1, qint16& EncoderPort1);
// How many times this apartment has parsed cfg.xml (or made it anew).
quint64 VecesAnalizadoCfgXml();
// Whether the last Lee_CFG_XML of this apartment found no cfg.xml and took the defaults of
// a new one (so that a failure to reach the database they name can say so).
bool CfgXmlPorDefecto();

// At start of the interface program and of the card library: cfg.xml and secrets.xml of the
// program folder are warned of on standard error when others than their owner may read or
// write them.
void AvisaAjustesAbiertos();

// The database folder that a DBpath text names: "." (or ".\", "./") is the program folder;
// "\" separators become "/" and a trailing "/" is added.
QString CarpetaDeDBpath(const QString& dbpath);
