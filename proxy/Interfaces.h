#pragma once

#include <QByteArray>
#include <QString>

// The proxy's log sink: every part logs through it, from any thread. Level 0 is the most
// important, 9 the most detailed; the category is one of the 21 labels of the log.
class IDlgLog {
 public:
  virtual ~IDlgLog() = default;
  virtual void Log(int nivel, int categoria, const QString& texto) = 0;
};

// The send towards the PMS, callable from any thread: the number of bytes handed over
// (all of them, or 0 when the record could not be sent).
class ISckCli {
 public:
  virtual ~ISckCli() = default;
  virtual qsizetype Send(const QByteArray& datos) = 0;
};

// Log categories.
enum CategoriaLog : int {
  CL_Config = 0, CL_OK = 1, CL_Error = 2, CL_Mensa = 3,
  CL_SrvOk = 4, CL_SrvEr = 5, CL_Srv = 6, CL_SrvRecibe = 7, CL_SrvErrorLee = 8, CL_SrvEnvia = 9, CL_SrvErrorEnvia = 10,
  CL_GrbOk = 11, CL_GrbEr = 12, CL_Grb = 13, CL_GrbRecibe = 14, CL_GrbSinRespuesta = 15, CL_GrbEnvia = 16,
  CL_GrbErrorEnvia = 17, CL_Log = 18, CL_LogOk = 19, CL_LogEr = 20,
};
inline constexpr int kCategoriasLog = 21;

// The five-character label of a category ("?????" for an unknown one).
const char* EtiquetaCategoria(int categoria);
