// A library that a platform plugin needs and that the tests never put where it can be found,
// as the EGL client integration that a machine's partial Qt package set leaves out.
extern "C" int HabIntegracionAusente() { return 0; }
