// A stand-in for the programs the watchdog starts, copied under each watched name. It
// writes what it was started with (its executable, working folder and arguments) to a file
// named <program>.<pid> in the folder of HAB_VIGILANCIA_SALIDA, then lives until killed,
// or for the milliseconds written in a file <its path>.dura beside it.
// (A .cc file, so that the test binary's source glob leaves it out.)
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  char exe[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 2;
  const std::string ruta(exe, static_cast<size_t>(n));
  char cwd[PATH_MAX] = {};
  if (!getcwd(cwd, sizeof cwd)) return 2;
  const char* salida = std::getenv("HAB_VIGILANCIA_SALIDA");
  if (salida) {
    const std::string nombre = ruta.substr(ruta.rfind('/') + 1) + "." + std::to_string(getpid());
    const std::string tmp = std::string(salida) + "/." + nombre;
    {
      std::ofstream f(tmp);
      f << ruta << '\n' << cwd << '\n';
      for (int i = 1; i < argc; ++i) f << argv[i] << '\n';
    }
    std::rename(tmp.c_str(), (std::string(salida) + "/" + nombre).c_str());
  }
  std::ifstream dura(ruta + ".dura");
  long ms = -1;
  if (dura >> ms && ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  for (;;) pause();
}
