// Per-thread state of the platform layer lives in the static TLS block: a
// library loaded at run time then allocates nothing at a thread's first use
// of it, where a failed allocation could only abort the process.
#pragma once

#define QELV_THREAD_STATE thread_local __attribute__((tls_model("initial-exec")))
