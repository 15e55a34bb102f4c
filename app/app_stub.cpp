// Keeps the front-end library non-empty while its pieces are being written.
