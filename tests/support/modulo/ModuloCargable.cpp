// A library that tests load and unload over and over, as a busy host does with its plug-ins:
// loading it registers the destructors of its objects with the C library (the lock that
// atexit takes too), unloading it runs them.

#include <string>

namespace {

std::string g_texto(64, 'x');
std::string g_otro(64, 'y');

}  // namespace

extern "C" __attribute__((visibility("default"))) int ModuloCargableLargo() {
  return static_cast<int>(g_texto.size() + g_otro.size());
}
