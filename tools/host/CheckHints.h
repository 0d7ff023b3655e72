// What an operator can do about an error the check met, by the error number
// of the client library or the server.
#pragma once

#include <cstdint>

// One sentence, or null when there is nothing more to say than the error.
const char* HintForError(int32_t errorNumber);
