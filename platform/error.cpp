/*
 * Keeps the last error code, which reading leaves set until SetLastError replaces it.
 */
#include "platform/thread_state.h"
#include "platform/win_kernel.h"

namespace {
QELV_THREAD_STATE DWORD t_last_error = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() { return t_last_error; }
void WINAPI SetLastError(DWORD code) { t_last_error = code; }
