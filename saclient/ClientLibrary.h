// One-time initialisation of MariaDB Connector/C. Internal to the client layer.
#pragma once

// Initialises the client library once per process; safe to call from any
// number of threads at once. Every connection calls it before mysql_init,
// which is not thread-safe on first use.
void EnsureClientLibrary();
