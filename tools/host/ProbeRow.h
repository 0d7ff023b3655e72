// The check's proof that the module can store a row: the module's own INSERT,
// prepared and executed on a connection opened as the module opens it, with
// the widest values the module sends, then rolled back. It needs nothing but
// the module's own privileges and leaves no row behind in a transactional
// table (a non-transactional one, such as MyISAM, keeps the probe row).
#pragma once

class SAConnection;

// The probe's values: every text at the full width of its record slot (63
// characters, 31 for MachineIP and AddTime), one of them holding a character
// outside the Basic Multilingual Plane; details of PROBE_DETAILS_LENGTH
// characters; every integer at an end of its 32-bit range.
inline constexpr int PROBE_DETAILS_LENGTH = 4096;

// Inserts the probe row on `connection` (open, autocommit off) and rolls it
// back. Returns true when the server took it; false when an SAException was
// raised, whose number and text the connection's last error then holds.
bool StoreProbeRow(SAConnection& connection);
