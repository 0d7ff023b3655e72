// Placeholder until the document engine lands.
