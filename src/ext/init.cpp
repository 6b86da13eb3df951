// The second library's registration: its routine table, from the one list of
// routines in routines.h.  Registered under these names, R puts a routine
// object of each into the package's namespace (useDynLib(velquist_ext,
// .registration = TRUE)), which .Call checks the number of arguments
// against; R_forceSymbols() makes those objects the only way in, so no call
// finds a routine by its name.
#include "routines.h"

#include <R_ext/Rdynload.h>

#define VELQUIST_EXT_CALLDEF(name, arity) {#name, (DL_FUNC)&name, arity},

static const R_CallMethodDef call_routines[] = {
    VELQUIST_EXT_ROUTINES(VELQUIST_EXT_CALLDEF){nullptr, nullptr, 0}};

extern "C" void R_init_velquist_ext(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, call_routines, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
