// Placeholder until the client layer lands.
